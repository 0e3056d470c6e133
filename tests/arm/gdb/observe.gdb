break middle
break inner
continue
stepi
stepi
continue
next
bt
info threads
finish
next
continue
