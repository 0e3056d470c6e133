rwatch *(int*)main
continue
continue
