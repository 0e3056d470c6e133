break thumbSum
continue
x/i $pc
stepi
x/i $pc
break debuggee_thumb.s:16
continue
print $r0
continue
print $r0
delete
continue
