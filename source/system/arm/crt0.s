@ The first bytes of the executable: the entry point, the parameter block the loader reads and
@ fills before it calls the entry point, and the entry code.
@
@   offset  name                 value in the executable
@   0x00    _start               branch over the block to startup
@   0x04    (magic)              "_prm"
@   0x08    __service_ptr        0: service list address, or 0 for a plain process
@   0x0C    __apt_appid          0x300
@   0x10    __heap_size          0x01800000
@   0x14    __linear_heap_size   0x02000000
@   0x18    __system_arglist     0: argument list address, or 0
@   0x1C    __system_runflags    0

        .section .crt0, "ax", %progbits
        .arm
        .align 2

        .global _start
        .type _start, %function
_start:
        b       startup
        .word   0x6D72705F

        .global __service_ptr
__service_ptr:
        .word   0
        .global __apt_appid
__apt_appid:
        .word   0x300
        .global __heap_size
__heap_size:
        .word   0x01800000
        .global __linear_heap_size
__linear_heap_size:
        .word   0x02000000
        .global __system_arglist
__system_arglist:
        .word   0
        .global __system_runflags
__system_runflags:
        .word   0

@ The loader called _start like a function: lr is its return address. Nothing is on the stack
@ yet that needs keeping, so the zero-initialised data can go first.
startup:
        mov     r4, lr
        ldr     r5, =__bss_start__
        ldr     r6, =__bss_end__
        sub     r6, r6, r5
        mov     r0, r5
        mov     r1, r6
        bl      ClearMem

        @ Recorded only now: the record itself lies in the data just cleared.
        ldr     r0, =__quillrt_startup
        str     r5, [r0]                @ bssStart
        add     r6, r6, #3
        bic     r6, r6, #3
        str     r6, [r0, #4]            @ bssClearLength, in whole words

        mov     r0, r4
        bl      initSystem              @ comes back on the main thread's new stack

        ldr     r0, =__system_argc
        ldr     r0, [r0]
        ldr     r1, =__system_argv
        ldr     r1, [r1]
        ldr     r2, =environ            @ for a main that takes the environment too: newlib's
        ldr     r2, [r2]                @ list, empty until the app sets a variable
        ldr     lr, =exit               @ returning from main is calling exit: the atexit
        b       main                    @ list (C++ static destructors), then the exit sequence

        .pool
