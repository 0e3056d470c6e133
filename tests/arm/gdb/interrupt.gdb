python
def interrupt_once_running(event):
    gdb.events.cont.disconnect(interrupt_once_running)
    gdb.post_event(lambda: gdb.execute("interrupt"))
gdb.events.cont.connect(interrupt_once_running)
end
continue
print spinning
set var spinning = 0
continue
