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
void svcExitProcess(void) __attribute__((noreturn));
Result svcCreateThread(Handle* thread, ThreadFunc entrypoint, void* arg, u32* stack_top,
                       s32 thread_priority, s32 processor_id);
void svcExitThread(void) __attribute__((noreturn));
/* The calling thread sleeps for `ns` nanoseconds; 0 only lets another ready thread of the same
 * priority run first. */
void svcSleepThread(s64 ns);
Result svcCreateEvent(Handle* event, ResetType reset_type);
Result svcSignalEvent(Handle handle);
Result svcClearEvent(Handle handle);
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
