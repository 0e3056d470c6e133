rwatch beside.guard
continue
continue
