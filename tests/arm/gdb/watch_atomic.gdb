watch tally
continue
continue
continue
continue
