// The GPU service's command queue, client side: each GX_ call is the eight words of its command
// (the queue's layout is in <3ds/gpu/gx.h>), added to this process's queue in the shared
// memory gfxInit mapped.
//
// The queue's header word (index in bits 0-7, pending count in 8-15) is changed only by one
// atomic compare-and-swap at a time, as the service advances it the same way. The lock keeps
// one thread's write of a command and its count together, so a command is never counted before
// its words are all in place, and the thread that made the count 1 is the one that triggers.
#include <3ds/gfx.h>
#include <3ds/gpu/gx.h>
#include <3ds/services/gspgpu.h>
#include <3ds/synchronization.h>

#include "services/ipc_command.h"

namespace {

constexpr u32 kQueueBase = 0x800;
constexpr u32 kQueueBytes = 0x200;
constexpr u32 kQueues = 4;
constexpr u32 kCommandBase = 0x20;
constexpr u32 kCommandBytes = 0x20;
constexpr u32 kMaxPending = 15;
constexpr u32 kTriggerHeader = 0x000C0000;
// No queue to add to (before gfxInit mapped the shared memory, or for a client past the fourth):
// the service's "not registered".
constexpr Result kNoQueue = static_cast<Result>(0xE0A03BF8);
// A queue already holding 15 commands: the console's "out of resources".
constexpr Result kQueueFull = static_cast<Result>(0xD8603BF3);

LightLock queueLock = 1;  // LightLock_Init's value: free

enum CommandId : u32 {
  kMemoryFill = 2,
  kDisplayTransfer = 3,
  kTextureCopy = 4,
  kFlushCacheRegions = 5,
};

u32 word(const void* p) {
  return ipc::detail::address(p, kTriggerHeader, "GX command address");
}

Result add(const u32 (&command)[8]) {
  // Only the first four clients' queues fit in the shared memory block.
  if (gfxSharedMemory == nullptr || gfxThreadID >= kQueues) return kNoQueue;
  LightLock_Lock(&queueLock);
  u8* queue = gfxSharedMemory + kQueueBase + kQueueBytes * gfxThreadID;
  u32* header = reinterpret_cast<u32*>(queue);
  u32 old = __atomic_load_n(header, __ATOMIC_ACQUIRE);
  u32 count;
  do {
    count = (old >> 8) & 0xFF;
    if (count >= kMaxPending) {
      LightLock_Unlock(&queueLock);
      return kQueueFull;
    }
    u32* slot = reinterpret_cast<u32*>(queue + kCommandBase +
                                       kCommandBytes * (((old & 0xFF) + count) % kMaxPending));
    for (int i = 0; i < 8; i++) __atomic_store_n(&slot[i], command[i], __ATOMIC_RELAXED);
  } while (!__atomic_compare_exchange_n(header, &old, (old & 0xFFFF00FF) | ((count + 1) << 8),
                                        false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  const Result rc = count == 0 ? GSPGPU_TriggerCmdReqQueue() : 0;
  LightLock_Unlock(&queueLock);
  return rc;
}

}  // namespace

extern "C" {

Result GX_MemoryFill(u32* buf0a, u32 buf0v, u32* buf0e, u16 control0, u32* buf1a, u32 buf1v,
                     u32* buf1e, u16 control1) {
  return add({kMemoryFill, word(buf0a), buf0v, word(buf0e), word(buf1a), buf1v, word(buf1e),
              control0 | static_cast<u32>(control1) << 16});
}

Result GX_DisplayTransfer(u32* inadr, u32 indim, u32* outadr, u32 outdim, u32 flags) {
  return add({kDisplayTransfer, word(inadr), word(outadr), indim, outdim, flags, 0, 0});
}

Result GX_TextureCopy(u32* inadr, u32 indim, u32* outadr, u32 outdim, u32 size, u32 flags) {
  return add({kTextureCopy, word(inadr), word(outadr), size, indim, outdim, flags, 0});
}

Result GX_FlushCacheRegions(u32* buf0a, u32 buf0s, u32* buf1a, u32 buf1s, u32* buf2a, u32 buf2s) {
  return add({kFlushCacheRegions, word(buf0a), buf0s, word(buf1a), buf1s, word(buf2a), buf2s, 0});
}

}  // extern "C"
