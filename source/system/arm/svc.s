@ Kernel calls: one stub per call. Each moves its arguments into the registers the kernel
@ reads, traps, and stores the kernel's outputs through the caller's out-parameters. Arguments
@ past the fourth arrive on the stack; r4 and r5 are saved where a call needs them.
@
@   call                    kernel reads                          kernel writes
@   0x01 ControlMemory      r0 op, r1 addr0, r2 addr1, r3 size,   r0 result, r1 address
@                           r4 permissions
@   0x08 CreateThread       r0 priority, r1 entry, r2 argument,   r0 result, r1 handle
@                           r3 stack top, r4 processor
@   0x22 ArbitrateAddress   r0 arbiter, r1 address, r2 type,      r0 result
@                           r3 value, r4/r5 time-out low/high
@   0x24 WaitSynchronization r0 handle, r2/r3 time-out low/high   r0 result
@   0x25 WaitSynchronizationN r0 time-out low, r1 handles,        r0 result, r1 index
@                           r2 count, r3 wait-all, r4 time-out high
@   0x0A SleepThread        r0/r1 nanoseconds low/high            -
@   0x02 QueryMemory        r2 address                            r0 result, r1 base, r2 size,
@                                                                 r3 perm, r4 state, r5 flags
@   0x16 ReleaseSemaphore   r1 semaphore, r2 count                r0 result, r1 count before
@   0x1B SetTimer           r0 timer, r2/r3 initial low/high,     r0 result
@                           r1/r4 interval low/high
@   0x28 GetSystemTick      -                                     r0/r1 tick low/high
@   0x2A GetSystemInfo      r1 type, r2 parameter                 r0 result, r1/r2 value
@   others                  in argument order from r0             r0 result, r1 handle

        .arm
        .align 2

.macro SVC_BEGIN name
        .section .text.\name, "ax", %progbits
        .global \name
        .type \name, %function
        .align 2
\name:
.endm

.macro SVC_END name
        .size \name, . - \name
.endm

@ Stubs whose arguments are already where the kernel reads them and that return r0 alone.
.macro SVC_PLAIN name, number
SVC_BEGIN \name
        svc     \number
        bx      lr
SVC_END \name
.endm

@ Stubs whose first argument is an out-pointer receiving r1.
.macro SVC_OUT_HANDLE name, number
SVC_BEGIN \name
        str     r0, [sp, #-4]!
        svc     \number
        ldr     r2, [sp], #4
        str     r1, [r2]
        bx      lr
SVC_END \name
.endm

SVC_BEGIN svcControlMemory
        push    {r0, r4}
        ldr     r0, [sp, #8]            @ operation
        ldr     r4, [sp, #12]           @ permissions
        svc     0x01
        ldr     r2, [sp], #4
        str     r1, [r2]
        ldr     r4, [sp], #4
        bx      lr
SVC_END svcControlMemory

SVC_BEGIN svcQueryMemory
        push    {r0, r1, r4, r5}
        svc     0x02
        ldr     ip, [sp]                @ the MemInfo
        str     r1, [ip]
        str     r2, [ip, #4]
        str     r3, [ip, #8]
        str     r4, [ip, #12]
        ldr     ip, [sp, #4]            @ the PageInfo
        str     r5, [ip]
        add     sp, sp, #8
        pop     {r4, r5}
        bx      lr
SVC_END svcQueryMemory

SVC_PLAIN svcExitProcess, 0x03

SVC_BEGIN svcCreateThread
        push    {r0, r4}
        ldr     r0, [sp, #8]            @ priority
        ldr     r4, [sp, #12]           @ processor
        svc     0x08
        ldr     r2, [sp], #4
        str     r1, [r2]
        ldr     r4, [sp], #4
        bx      lr
SVC_END svcCreateThread

SVC_PLAIN svcExitThread, 0x09
SVC_PLAIN svcSleepThread, 0x0A
SVC_OUT_HANDLE svcGetThreadPriority, 0x0B
SVC_PLAIN svcSetThreadPriority, 0x0C
SVC_OUT_HANDLE svcCreateMutex, 0x13
SVC_PLAIN svcReleaseMutex, 0x14
SVC_OUT_HANDLE svcCreateSemaphore, 0x15
SVC_OUT_HANDLE svcReleaseSemaphore, 0x16
SVC_OUT_HANDLE svcCreateEvent, 0x17
SVC_PLAIN svcSignalEvent, 0x18
SVC_PLAIN svcClearEvent, 0x19
SVC_OUT_HANDLE svcCreateTimer, 0x1A

SVC_BEGIN svcSetTimer
        push    {r4}
        ldr     r1, [sp, #4]            @ interval, low word
        ldr     r4, [sp, #8]            @ interval, high word
        svc     0x1B
        pop     {r4}
        bx      lr
SVC_END svcSetTimer

SVC_PLAIN svcCancelTimer, 0x1C
SVC_PLAIN svcClearTimer, 0x1D
SVC_PLAIN svcMapMemoryBlock, 0x1F
SVC_PLAIN svcUnmapMemoryBlock, 0x20
SVC_OUT_HANDLE svcCreateAddressArbiter, 0x21

SVC_BEGIN svcArbitrateAddress
        push    {r4, r5}
        ldr     r4, [sp, #8]            @ time-out, low word
        ldr     r5, [sp, #12]           @ time-out, high word
        svc     0x22
        pop     {r4, r5}
        bx      lr
SVC_END svcArbitrateAddress

SVC_PLAIN svcCloseHandle, 0x23
@ The 64-bit time-out already sits in r2/r3.
SVC_PLAIN svcWaitSynchronization, 0x24

SVC_BEGIN svcWaitSynchronizationN
        push    {r0, r4}
        ldr     r0, [sp, #8]            @ time-out, low word
        ldr     r4, [sp, #12]           @ time-out, high word
        svc     0x25
        ldr     r2, [sp], #4
        str     r1, [r2]
        ldr     r4, [sp], #4
        bx      lr
SVC_END svcWaitSynchronizationN

SVC_OUT_HANDLE svcDuplicateHandle, 0x27
SVC_PLAIN svcGetSystemTick, 0x28

SVC_BEGIN svcGetSystemInfo
        str     r0, [sp, #-4]!
        svc     0x2A
        ldr     r3, [sp], #4
        str     r1, [r3]
        str     r2, [r3, #4]
        bx      lr
SVC_END svcGetSystemInfo

SVC_OUT_HANDLE svcConnectToPort, 0x2D
SVC_PLAIN svcSendSyncRequest, 0x32
SVC_OUT_HANDLE svcGetProcessId, 0x35
SVC_OUT_HANDLE svcGetThreadId, 0x37

SVC_BEGIN svcBreak
        mov     r1, #0
        mov     r2, #0
        svc     0x3C
        bx      lr
SVC_END svcBreak

@ The same call with a record for the debugger: r1 its address, r2 its size.
SVC_BEGIN svcBreakWithData
        svc     0x3C
        bx      lr
SVC_END svcBreakWithData

SVC_PLAIN svcOutputDebugString, 0x3D
