watch counter
rwatch answer
continue
x/i $pc - 4
continue
delete
continue
