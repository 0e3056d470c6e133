@ Thumb code for the debugger tests to break in and step through. GCC compiles no Thumb code
@ for the hard-float ABI on ARMv6K, so it is written out here; the assembler's line
@ information lets gdb step it line by line.

        .text
        .syntax unified
        .thumb

@ int thumbSum(int n): 1 + 2 + ... + n, for n > 0.
        .global thumbSum
        .type thumbSum, %function
        .thumb_func
thumbSum:
        movs    r1, #0
1:      adds    r1, r1, r0
        subs    r0, r0, #1
        bne     1b
        movs    r0, r1
        bx      lr
        .size thumbSum, . - thumbSum
