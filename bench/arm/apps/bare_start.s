@ The benchmark's work as a bare Linux executable, for qemu-arm: no runtime, the C library's
@ own code for what the work calls; workMain's result is the exit status.

        .text
        .arm
        .align 2
        .global _start
        .type _start, %function
_start:
        ldr     r0, [sp]                @ argc
        add     r1, sp, #4              @ argv
        bic     sp, sp, #7              @ the procedure call standard's alignment
        bl      workMain
        mov     r7, #1                  @ Linux's exit
        svc     #0
        .size _start, . - _start
