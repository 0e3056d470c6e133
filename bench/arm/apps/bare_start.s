@ The compute loop as a bare Linux executable, for qemu-arm: no runtime; the rounds come from
@ the first argument, and the checksum's low byte is the exit status.

        .text
        .arm
        .align 2
        .global _start
        .type _start, %function
_start:
        ldr     r0, [sp, #8]            @ argv[1]
        bl      parseRounds
        bl      computeLoop
        and     r0, r0, #0xFF
        mov     r7, #1                  @ Linux's exit
        svc     #0
        .size _start, . - _start
