break outer
continue
step
break inner
continue
bt
next
next
print local
print counter
print answer
set var answer = 42
finish
info threads
thread 2
info registers pc
thread 1
continue
