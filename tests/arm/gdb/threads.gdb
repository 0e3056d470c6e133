break work
continue
info threads
bt
python
frame = gdb.selected_frame()
while frame.older() is not None:
    frame = frame.older()
reason = gdb.frame_stop_reason_string(frame.unwind_stop_reason())
print("outermost frame: %s, %s" % (frame.name(), reason))
end
continue
continue
