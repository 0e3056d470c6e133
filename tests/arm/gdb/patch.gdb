python
source = gdb.lookup_global_symbol("main").symtab.fullname()
spin = next(n for n, text in enumerate(open(source), 1) if "while (spinning)" in text)
gdb.execute("tbreak debuggee_app.c:%d" % spin)
end
continue
python
frame = gdb.selected_frame()
code = frame.architecture().disassemble(frame.pc(), count=12)
branch = next(i for i in code if i['asm'].startswith('bne'))
gdb.set_convenience_variable('branch', branch['addr'])
end
rwatch spinning
continue
continue
delete
set {unsigned int}$branch = 0xe320f000
x/i $branch
continue
