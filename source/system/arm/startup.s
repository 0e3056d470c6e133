@ The machine-tied ends of start-up and exit: what moves the stack pointer.

        .text
        .arm
        .align 2

@ void initSystem(voidfn retAddr)
@ Keeps the loader's stack and its own return address, sets the process up, moves onto the
@ main thread's stack in the application heap, brings the services up and runs the static
@ constructors, then returns to the entry code on the new stack.
        .global initSystem
        .type initSystem, %function
initSystem:
        ldr     r2, =saved_stack
        str     sp, [r2]
        str     lr, [r2, #4]

        bl      __quillrt_init
        bl      __system_placeMainStack
        mov     sp, r0

        bl      __appInit
        bl      __libc_init_array

        ldr     r2, =saved_stack
        ldr     lr, [r2, #4]
        bx      lr
        .size initSystem, . - initSystem

@ void __vexo_exit(int rc)
@ Where main returns to, and where any exit of the runtime library ends up. The static
@ destructors and the service tear-down run on the main thread's stack; then the stack moves
@ back to the loader's, because the heap holding the main thread's stack is freed next.
        .global __vexo_exit
        .type __vexo_exit, %function
__vexo_exit:
        mov     r4, r0                  @ the exit code, kept across the calls; nothing returns here
        bl      __libc_fini_array
        bl      __appExit

        ldr     r2, =saved_stack
        ldr     sp, [r2]
        mov     r0, r4
        b       __quillrt_exit
        .size __vexo_exit, . - __vexo_exit

        .pool
