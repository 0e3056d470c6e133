@ void __quillrt_threadStart(Thread thread)
@ Where every thread threadCreate makes starts. Nothing called it, and its unwind information
@ says so (no return address), so a debugger's backtrace of the thread ends here rather than
@ walking on into the zero the kernel leaves in lr. __quillrt_threadBegin runs the thread and
@ never returns.

        .text
        .arm
        .align 2
        .cfi_sections .debug_frame
        .global __quillrt_threadStart
        .type __quillrt_threadStart, %function
__quillrt_threadStart:
        .cfi_startproc
        .cfi_undefined lr
        bl      __quillrt_threadBegin
        .cfi_endproc
        .size __quillrt_threadStart, . - __quillrt_threadStart
