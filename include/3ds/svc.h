/* Kernel supervisor calls: one thin function per call. */
#pragma once

#include <3ds/arch.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* svcControlMemory operations. */
typedef enum {
  MEMOP_FREE = 1,
  MEMOP_RESERVE = 2,
  MEMOP_ALLOC = 3,
  MEMOP_MAP = 4,
  MEMOP_UNMAP = 5,
  MEMOP_PROT = 6,
  MEMOP_REGION_APP = 0x100,
  MEMOP_REGION_SYSTEM = 0x200,
  MEMOP_REGION_BASE = 0x300,
  MEMOP_OP_MASK = 0xFF,
  MEMOP_REGION_MASK = 0xF00,
  MEMOP_LINEAR_FLAG = 0x10000,
  MEMOP_ALLOC_LINEAR = MEMOP_LINEAR_FLAG | MEMOP_ALLOC,
} MemOp;

typedef enum {
  MEMPERM_READ = 1,
  MEMPERM_WRITE = 2,
  MEMPERM_EXECUTE = 4,
  MEMPERM_READWRITE = MEMPERM_READ | MEMPERM_WRITE,
  MEMPERM_DONTCARE = 0x10000000,
} MemPerm;

/* What svcQueryMemory finds at an address. */
typedef enum {
  MEMSTATE_FREE = 0,
  MEMSTATE_RESERVED = 1,
  MEMSTATE_IO = 2,
  MEMSTATE_STATIC = 3,
  MEMSTATE_CODE = 4,
  MEMSTATE_PRIVATE = 5,
  MEMSTATE_SHARED = 6,
  MEMSTATE_CONTINUOUS = 7,
  MEMSTATE_ALIASED = 8,
  MEMSTATE_ALIAS = 9,
  MEMSTATE_ALIASCODE = 10,
  MEMSTATE_LOCKED = 11,
} MemState;

typedef struct {
  u32 base_addr; /* the run of pages with the same permissions and state around the address */
  u32 size;
  u32 perm;  /* MemPerm bits */
  u32 state; /* MemState */
} MemInfo;

typedef struct {
  u32 flags;
} PageInfo;

typedef enum {
  RESET_ONESHOT = 0, /* cleared when one waiter is woken */
  RESET_STICKY = 1,  /* stays signalled until cleared */
  RESET_PULSE = 2,   /* wakes every waiter, then clears */
} ResetType;

typedef enum {
  ARBITRATION_SIGNAL = 0,
  ARBITRATION_WAIT_IF_LESS_THAN = 1,
  ARBITRATION_DECREMENT_AND_WAIT_IF_LESS_THAN = 2,
  ARBITRATION_WAIT_IF_LESS_THAN_TIMEOUT = 3,
  ARBITRATION_DECREMENT_AND_WAIT_IF_LESS_THAN_TIMEOUT = 4,
} ArbitrationType;

typedef enum {
  USERBREAK_PANIC = 0,
  USERBREAK_ASSERT = 1,
  USERBREAK_USER = 2,
} UserBreakType;

/* Pseudo-handles every process may use. */
#define CUR_THREAD_HANDLE 0xFFFF8000
#define CUR_PROCESS_HANDLE 0xFFFF8001

/* The IPC command buffer at +0x80 of the local storage page. */
static inline u32* getThreadCommandBuffer(void) {
  return (u32*)((u8*)getThreadLocalStorage() + 0x80);
}
/* The static-buffer receive descriptors at +0x180 of the local storage page. */
static inline u32* getThreadStaticBuffers(void) {
  return (u32*)((u8*)getThreadLocalStorage() + 0x180);
}

Result svcControlMemory(u32* addr_out, u32 addr0, u32 addr1, u32 size, MemOp op, MemPerm perm);
/* The largest run of pages around `addr` with the same permissions and state, or the free gap
 * that holds it. */
Result svcQueryMemory(MemInfo* info, PageInfo* out, u32 addr);
void svcExitProcess(void) __attribute__((noreturn));
Result svcCreateThread(Handle* thread, ThreadFunc entrypoint, void* arg, u32* stack_top,
                       s32 thread_priority, s32 processor_id);
void svcExitThread(void) __attribute__((noreturn));
/* The calling thread sleeps for `ns` nanoseconds; 0 only lets another ready thread of the same
 * priority run first. */
void svcSleepThread(s64 ns);
/* Thread and process ids; CUR_THREAD_HANDLE and CUR_PROCESS_HANDLE name the caller's. */
Result svcGetThreadId(u32* out, Handle handle);
Result svcGetProcessId(u32* out, Handle handle);
Result svcGetThreadPriority(s32* out, Handle handle);
/* 0x18 (highest an app may use) to 0x3F; the thread moves behind its new equals. */
Result svcSetThreadPriority(Handle thread, s32 prio);

/* A mutex a thread may take again while it holds it, and must release as often. Waiting on it
 * with svcWaitSynchronization(N) takes it. A thread that ends while holding mutexes abandons
 * them: each goes to its highest-priority waiter, whose wait succeeds as if it had been
 * released. Releasing a mutex the caller does not hold fails with 0xD8E0041F. The console's
 * priority inheritance is not simulated. */
Result svcCreateMutex(Handle* mutex, bool initially_locked);
Result svcReleaseMutex(Handle handle);
/* A count from 0 to `max_count`; a satisfied wait takes one. Counts that are negative or pass
 * the maximum fail with 0xE0E01BFD. `count` receives the count before the release. */
Result svcCreateSemaphore(Handle* semaphore, s32 initial_count, s32 max_count);
Result svcReleaseSemaphore(s32* count, Handle semaphore, s32 release_count);

Result svcCreateEvent(Handle* event, ResetType reset_type);
Result svcSignalEvent(Handle handle);
Result svcClearEvent(Handle handle);
/* A timer signals itself `initial` nanoseconds after svcSetTimer and then, when `interval` is
 * not 0, every `interval` nanoseconds; what a signal leaves follows the reset type, as for
 * events. Cancelling stops the firings and leaves the signal; clearing clears the signal. */
Result svcCreateTimer(Handle* timer, ResetType reset_type);
Result svcSetTimer(Handle timer, s64 initial, s64 interval);
Result svcCancelTimer(Handle timer);
Result svcClearTimer(Handle timer);
Result svcMapMemoryBlock(Handle memblock, u32 addr, MemPerm my_perm, MemPerm other_perm);
Result svcUnmapMemoryBlock(Handle memblock, u32 addr);
Result svcCreateAddressArbiter(Handle* arbiter);
Result svcArbitrateAddress(Handle arbiter, uintptr_t addr, ArbitrationType type, s32 value,
                           s64 timeout_ns);
Result svcCloseHandle(Handle handle);
Result svcWaitSynchronization(Handle handle, s64 nanoseconds);
Result svcWaitSynchronizationN(s32* out, const Handle* handles, s32 handles_num, bool wait_all,
                               s64 nanoseconds);
Result svcDuplicateHandle(Handle* out, Handle original);
u64 svcGetSystemTick(void);
Result svcGetSystemInfo(s64* out, u32 type, s32 param);
Result svcConnectToPort(volatile Handle* out, const char* portName);
Result svcSendSyncRequest(Handle session);
void svcBreak(UserBreakType breakReason) __attribute__((noreturn));
/* svcBreak with a record for a debugger, `size` bytes at `data` (the simulator reads the
 * runtime's own records, see source/system/signalled.cpp). */
void svcBreakWithData(UserBreakType breakReason, const void* data, u32 size)
    __attribute__((noreturn));
Result svcOutputDebugString(const char* str, s32 length);

QUILL_EXTERN_C_END
