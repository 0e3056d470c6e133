watch counter
break middle
break inner
continue
continue
stepi
stepi
continue
finish
continue
continue
