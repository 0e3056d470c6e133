continue
x/i $pc
continue
