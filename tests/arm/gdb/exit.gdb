break __vexo_exit
continue
print $r0
continue
