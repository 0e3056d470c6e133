/* The host runtime's only door to the platform, implemented by the simulator linked into the
 * same executable (the way a kernel implements an ABI). The runtime never sees more of it.
 *
 * Kernel calls use the console's register frame: inputs in r0..r7, outputs back in r0..r3,
 * r0 holding the Result where the call returns one. On the host the registers are native
 * width, so pointers pass intact; 64-bit values are split into low/high words as on the
 * console. Per call (inputs -> outputs):
 *
 *   0x01 ControlMemory        r0 op, r1 addr0, r2 addr1, r3 size, r4 perm -> r0 res, r1 addr
 *   0x03 ExitProcess          -
 *   0x08 CreateThread         r0 prio, r1 entry, r2 arg, r3 stack top, r4 processor
 *                                                                         -> r0 res, r1 handle
 *   0x09 ExitThread           -
 *   0x0A SleepThread          r0 ns lo, r1 ns hi                          -
 *   0x17 CreateEvent          r1 reset type                               -> r0 res, r1 handle
 *   0x18 SignalEvent          r0 handle                                   -> r0 res
 *   0x19 ClearEvent           r0 handle                                   -> r0 res
 *   0x1F MapMemoryBlock       r0 block, r1 addr, r2 own perm, r3 other perm -> r0 res
 *   0x20 UnmapMemoryBlock     r0 block, r1 addr                           -> r0 res
 *   0x21 CreateAddressArbiter -                                           -> r0 res, r1 handle
 *   0x22 ArbitrateAddress     r0 arbiter, r1 addr, r2 type, r3 value, r4 timeout lo,
 *                             r5 timeout hi                               -> r0 res
 *   0x23 CloseHandle          r0 handle                                   -> r0 res
 *   0x24 WaitSynchronization1 r0 handle, r2 timeout lo, r3 timeout hi     -> r0 res
 *   0x25 WaitSynchronizationN r0 timeout lo, r1 handles, r2 count, r3 wait all,
 *                             r4 timeout hi                               -> r0 res, r1 index
 *   0x27 DuplicateHandle      r1 handle                                   -> r0 res, r1 handle
 *   0x28 GetSystemTick        -                                           -> r0 lo, r1 hi
 *   0x2A GetSystemInfo        r1 type, r2 param                           -> r0 res, r1 lo, r2 hi
 *   0x2D ConnectToPort        r1 port name                                -> r0 res, r1 handle
 *   0x32 SendSyncRequest      r0 session                                  -> r0 res
 *   0x3C Break                r0 reason, r1 data, r2 size                 -
 *   0x3D OutputDebugString    r0 text, r1 length                          -> r0 res
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uintptr_t r[8];
} QuillSvcFrame;

/* Makes kernel call `number` with the registers in `frame`; outputs are written back. */
void __quill_host_svc(uint32_t number, QuillSvcFrame* frame);

/* The calling simulated thread's 0x200-byte local storage page. */
void* __quill_host_tls(void);

/* Non-zero while the calling host thread runs the process's own code: the simulator sets it
 * while a simulated thread runs guest code and clears it while it runs a kernel call there (and
 * on every host thread of its own). What such code allocates comes from the application heap,
 * its clock is the simulated one and its exit is the runtime's. */
extern __thread int __quill_host_in_process;

/* Tells the loader the code the app ended with: main's result or exit's argument. */
void __quill_host_exit_code(int code);

/* The 32-bit IPC word for `address`, which the runtime is writing into request `header` (or
 * its receive slots) as `what` ("static buffer", ...). An address above 4 GiB is no process
 * memory and would turn into another address if cut: the run ends with the bad-address status
 * and the call does not return, or, where the simulator is set to go on, the word is 0, which
 * the kernel refuses as any other address outside the process. */
uint32_t __quill_host_ipc_address(const void* address, uint32_t header, const char* what);

#ifdef __cplusplus
}
#endif

/* Start-up. The parameter block is the 32-byte object `__quill_param_block`, laid out as on
 * the console (<3ds/env.h>), with the fields' own symbols inside it. Its word 0 holds the
 * address of the host entry `void entry(void (*loader_return)(void))`, which the loader calls
 * on the simulated main thread after filling the block; calling `loader_return` hands control
 * back to the loader and does not come back. */
#ifdef __cplusplus
extern "C" {
#endif
extern uint32_t __quill_param_block[8];
#ifdef __cplusplus
}
#endif
