@ void* __aeabi_read_tp(void)
@ The thread pointer through which the compiler reaches thread-local variables: tls_tp in the
@ calling thread's variables at the start of its local storage page. Like every
@ __aeabi_read_tp it changes no register but r0.

        .text
        .arm
        .align 2
        .global __aeabi_read_tp
        .type __aeabi_read_tp, %function
__aeabi_read_tp:
        mrc     p15, 0, r0, c13, c0, 3
        ldr     r0, [r0, #12]           @ ThreadVars.tls_tp
        bx      lr
        .size __aeabi_read_tp, . - __aeabi_read_tp
