/*
 * Answers the GPU service's commands and keeps the memory block it shares with its clients up to
 * date. Registration gives a session the lowest free index, which fixes where its ring,
 * framebuffer info and, for the first four clients, command queue lie in the block. Two vertical
 * blank callbacks take framebuffer updates and relay interrupts; SetBufferSwap and the taken
 * updates both end in describe, and finished graphics commands use the same relay as the vertical
 * blank. Clients change ring and command queue headers at the same time as the service, so it
 * moves them by compare-and-swap.
 */
#include "sim/services/gsp_gpu.h"

#include <atomic>
#include <cstring>

#include "sim/kernel/kernel.h"
#include "sim/kernel/process.h"
#include "sim/kernel/session.h"
#include "sim/kernel/trace_text.h"
#include "sim/services/gx_engine.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {

constexpr uint32_t kQueueBytes = 0x40;
// The ring fills the rest of a client's queue block: 0xC plus 52 one-byte entries is 0x40, so
// kRingEntries cannot grow without running into the next client's queue.
constexpr uint32_t kRingOffset = 0xC;
constexpr uint32_t kInfoBase = 0x200;
constexpr uint32_t kInfoBytes = 0x80;  // both screens' blocks of one client
constexpr uint32_t kScreenInfoBytes = 0x40;
// A slot is kDescWords words, 28 bytes: slot 0 covers 0x04 to 0x1F and slot 1 covers 0x20 to 0x3B,
// inside one screen's 0x40 bytes.
constexpr uint32_t kSlotOffset[2] = {0x04, 0x20};
constexpr uint32_t kDescWords = 7;
constexpr uint32_t kCmdQueueBase = 0x800;
constexpr uint32_t kCmdQueueBytes = 0x200;
constexpr uint32_t kCmdQueues = 4;
constexpr uint32_t kCmdBase = 0x20;
constexpr uint32_t kCmdBytes = 0x20;
// 0x20 + 15 * 0x20 = 0x200, exactly one queue, and four queues from 0x800 end at 0x1000, the end
// of the block.
constexpr uint32_t kCmdSlots = 15;

// The translate words carry the process itself (the pseudo-handle 0xFFFF8001).
bool namesProcess(const IpcRequest& req) {
  return req.handles.size() == 1 && objectAs<KProcess>(req.handles[0]) != nullptr;
}

IpcReply needsProcess() {
  return IpcReply::error(rc::kGspWrongHandle, "the handle passed is not the calling process");
}

}  // namespace

// The numbers after each name match what its handler reads: the 8 of SetBufferSwap are the screen
// and seven description words. The vertical blank callbacks hold a bare `this`, so the service
// must live as long as vertical blanks can come.
GspGpuService::GspGpuService(Kernel& kernel, Hardware& hardware)
    : Service("gsp::Gpu"),
      kernel_(kernel),
      hardware_(hardware),
      block_(std::make_shared<KSharedMemory>("gsp::Gpu", kBlockSize, kPermRead | kPermWrite)) {
  command(0x0005, "SetBufferSwap", 8, 0, &GspGpuService::setBufferSwap);
  command(0x0008, "FlushDataCache", 2, 2, &GspGpuService::flushDataCache);
  command(0x000C, "TriggerCmdReqQueue", 0, 0, &GspGpuService::triggerCmdReqQueue);
  command(0x000B, "SetLcdForceBlack", 1, 0, &GspGpuService::setLcdForceBlack);
  command(0x0013, "RegisterInterruptRelayQueue", 1, 2, &GspGpuService::registerInterruptRelayQueue);
  command(0x0014, "UnregisterInterruptRelayQueue", 0, 0,
          &GspGpuService::unregisterInterruptRelayQueue);
  command(0x0016, "AcquireRight", 1, 2, &GspGpuService::acquireRight);
  command(0x0017, "ReleaseRight", 0, 0, &GspGpuService::releaseRight);
  command(0x0018, "ImportDisplayCaptureInfo", 0, 0, &GspGpuService::importDisplayCaptureInfo);
  command(0x0019, "SaveVramSysArea", 0, 0, &GspGpuService::saveVramSysArea);
  command(0x001A, "RestoreVramSysArea", 0, 0, &GspGpuService::restoreVramSysArea);

  hardware.vblank.onVBlank(VBlank::Stage::FramebufferInfo,
                           [this](uint64_t) { takeFramebufferInfo(); });
  hardware.vblank.onVBlank(VBlank::Stage::Interrupts, [this](uint64_t) {
    relayInterrupt(kVBlank0);
    relayInterrupt(kVBlank1);
  });
}

// Sessions are known by address alone, so both traces of a closed one must go: otherwise relays
// would continue for it, its index would stay taken, and the GPU right could not pass to anyone
// else.
void GspGpuService::sessionClosed(KSession& session) {
  clients_.erase(&session);
  if (rightOwner_ == &session) rightOwner_ = nullptr;
}

std::optional<uint8_t> GspGpuService::clientIndex(const KSession& session) const {
  auto it = clients_.find(&session);
  if (it == clients_.end()) return std::nullopt;
  return it->second.index;
}

// Both ways of changing a screen pass through here, because importDisplayCaptureInfo answers from
// last_; setting the display directly would leave the capture out of date.
void GspGpuService::describe(Screen s, const FramebufferDesc& desc) {
  last_[index(s)] = desc;
  hardware_.display.set(s, desc);
}

// --- The vertical blank ---

void GspGpuService::takeFramebufferInfo() {
  for (const auto& [session, client] : clients_) {
    for (Screen s : {Screen::Top, Screen::Bottom}) {
      // For example, client 2's lower screen is at 0x200 + 2 * 0x80 + 0x40 = 0x340.
      uint8_t* info =
          block_->data() + kInfoBase + client.index * kInfoBytes + index(s) * kScreenInfoBytes;
      // The flag is cleared in the same step it is read, so a client's next update, written
      // after this, is never lost.
      if (std::atomic_ref<uint8_t>(info[1]).exchange(0) == 0) continue;
      // The mask below lets any value of the client's slot byte select one of the two slots. If
      // several clients have an update pending for the same screen, the one visited last decides
      // what it shows.
      uint32_t words[kDescWords];
      std::memcpy(words, info + kSlotOffset[info[0] & 1], sizeof words);
      describe(s, FramebufferDesc::fromWords(words));
    }
  }
}

// Appends one entry by retrying until the header swap succeeds. With cur 50 and count 2 (header
// 0x0232) the id goes to entry (50 + 2) % 52 = 0 and the header becomes 0x0332. The entry is
// stored before the swap, so a client that sees the new count also finds the id there.
void GspGpuService::push(const Client& client, uint8_t id) {
  uint8_t* queue = block_->data() + client.index * kQueueBytes;
  std::atomic_ref<uint32_t> header(*reinterpret_cast<uint32_t*>(queue));
  uint32_t old = header.load();
  for (;;) {
    const uint32_t cur = old & 0xFF, count = (old >> 8) & 0xFF;
    uint32_t next;
    if (count >= kRingEntries) {
      next = old | (uint32_t{1} << 16);  // err: an interrupt was lost
    } else {
      // Only the service pushes, and a pop moves cur and count together, so the free entry
      // stays where it is while the header changes under us.
      std::atomic_ref<uint8_t>(queue[kRingOffset + (cur + count) % kRingEntries]).store(id);
      // Only the count changes; cur and the error byte are kept as the client last left them.
      next = (old & 0xFFFF00FF) | ((count + 1) << 8);
    }
    // A failed swap reloads `old`, so the next round works from the client's latest pops.
    if (header.compare_exchange_weak(old, next)) return;
  }
}

void GspGpuService::relayInterrupt(uint8_t id) {
  for (const auto& [session, client] : clients_) {
    // The push comes before the signal, so a client woken by the event finds its entry. The event
    // is signalled even when the ring was full.
    push(client, id);
    kernel_.signalEventLocked(*client.event);
  }
}

// --- Commands ---

IpcReply GspGpuService::setBufferSwap(ServiceContext&, const IpcRequest& req) {
  const uint32_t screen = req.normal[0];
  // This must precede the cast, since the screen becomes an index into the two entries of last_.
  if (screen > 1)
    return IpcReply::error(rc::kGspInvalidScreen, formatted("there is no screen %u", screen));
  describe(static_cast<Screen>(screen), FramebufferDesc::fromWords(&req.normal[1]));
  return {};
}

IpcReply GspGpuService::flushDataCache(ServiceContext& ctx, const IpcRequest& req) {
  if (!namesProcess(req)) return needsProcess();
  const uint32_t addr = req.normal[0], size = req.normal[1];
  // The console's caches need no flushing here: the simulated GPU reads memory as it is.
  // What is left is the check that the range is the process's to flush.
  if (!ctx.kernel.process().memory.guest().accessible({addr}, size, kPermRead)) {
    return IpcReply::error(rc::kGspInvalidAddress,
                           formatted("0x%08x+0x%x is not all in the process's memory", addr, size));
  }
  return {};
}

IpcReply GspGpuService::setLcdForceBlack(ServiceContext&, const IpcRequest& req) {
  hardware_.display.forceBlack(req.normal[0] != 0);
  return {};
}

IpcReply GspGpuService::registerInterruptRelayQueue(ServiceContext& ctx, const IpcRequest& req) {
  auto event = req.handles.size() == 1 ? objectAs<KEvent>(req.handles[0]) : nullptr;
  if (!event) return IpcReply::error(rc::kGspWrongHandle, "the handle passed is not an event");
  if (clients_.contains(&ctx.session))
    return IpcReply::error(rc::kGspAlreadyRegistered, "this session has a relay queue already");
  // Takes the lowest free index: with 0, 1 and 3 in use, the next client gets 2. A low index
  // matters, as only 0 to 3 have a command queue.
  std::array<bool, kMaxClients> taken{};
  for (const auto& [session, client] : clients_) taken[client.index] = true;
  uint8_t free = 0;
  while (free < kMaxClients && taken[free]) ++free;
  if (free == kMaxClients)
    return IpcReply::error(rc::kGspNoQueueLeft, "all 8 relay queues are taken");

  // A new client starts with an empty ring and no framebuffer update pending.
  std::memset(block_->data() + free * kQueueBytes, 0, kQueueBytes);
  std::memset(block_->data() + kInfoBase + free * kInfoBytes, 0, kInfoBytes);
  // Added only after the clearing above, so relays start on an empty ring. The shared pointer
  // keeps the event alive for as long as the client is registered.
  clients_[&ctx.session] = Client{free, std::move(event)};
  IpcReply reply;
  reply.normal = {free};
  reply.copyHandles.push_back(block_);
  return reply;
}

IpcReply GspGpuService::unregisterInterruptRelayQueue(ServiceContext& ctx, const IpcRequest&) {
  if (clients_.erase(&ctx.session) == 0)
    return IpcReply::error(rc::kGspNotRegistered, "this session has no relay queue");
  return {};
}

IpcReply GspGpuService::acquireRight(ServiceContext& ctx, const IpcRequest& req) {
  if (!namesProcess(req)) return needsProcess();
  // The holder may acquire again and succeeds, but nothing is counted: a single release gives the
  // right up.
  if (rightOwner_ != nullptr && rightOwner_ != &ctx.session)
    return IpcReply::error(rc::kGspRightHeld, "another session holds the GPU right");
  rightOwner_ = &ctx.session;
  return {};
}

// Shares rightOwner_ with the AcquireRight command, so program and sessions exclude each other.
// The holder is only compared by address, never dereferenced.
bool GspGpuService::takeRightFor(const void* holder) {
  if (rightOwner_ != nullptr && rightOwner_ != holder) return false;
  rightOwner_ = holder;
  return true;
}

void GspGpuService::releaseRightOf(const void* holder) {
  // A caller that is not the holder changes nothing here, whereas the ReleaseRight command answers
  // with an error.
  if (rightOwner_ == holder) rightOwner_ = nullptr;
}

IpcReply GspGpuService::releaseRight(ServiceContext& ctx, const IpcRequest&) {
  if (rightOwner_ != &ctx.session)
    return IpcReply::error(rc::kGspRightNotHeld, "this session does not hold the GPU right");
  rightOwner_ = nullptr;
  return {};
}

// The capture describes what the screens are told to show; it is how the owner of the right
// tells the HOME menu what to draw over, so it is the owner's to ask for.
IpcReply GspGpuService::importDisplayCaptureInfo(ServiceContext& ctx, const IpcRequest&) {
  if (rightOwner_ != &ctx.session)
    return IpcReply::error(rc::kGspRightNotHeld, "this session does not hold the GPU right");
  IpcReply reply;
  // Four words per screen, upper first, eight in all; a screen not yet described contributes a
  // default description, so the reply's length stays the same.
  for (const auto& desc : last_) {
    const FramebufferDesc d = desc.value_or(FramebufferDesc{});
    reply.normal.insert(reply.normal.end(), {d.leftAddr, d.rightAddr, d.format, d.stride});
  }
  return reply;
}

IpcReply GspGpuService::saveVramSysArea(ServiceContext& ctx, const IpcRequest&) {
  // The buffer is made once and reused, so a later save replaces the earlier contents. Restoring
  // does not use them up and can be repeated.
  if (!savedVram_) savedVram_ = std::make_unique_for_overwrite<uint8_t[]>(addr::kVramSize);
  ctx.kernel.process().memory.guest().read({addr::kVramBase}, savedVram_.get(), addr::kVramSize);
  return {};
}

IpcReply GspGpuService::restoreVramSysArea(ServiceContext& ctx, const IpcRequest&) {
  if (!savedVram_) return IpcReply::error(rc::kGspNothingSaved, "SaveVramSysArea was never sent");
  ctx.kernel.process().memory.guest().write({addr::kVramBase}, savedVram_.get(), addr::kVramSize);
  return {};
}

IpcReply GspGpuService::triggerCmdReqQueue(ServiceContext& ctx, const IpcRequest&) {
  auto it = clients_.find(&ctx.session);
  if (it == clients_.end())
    return IpcReply::error(rc::kGspNotRegistered, "this session has no relay queue");
  const uint8_t t = it->second.index;
  if (t >= kCmdQueues) {
    return IpcReply::error(
        rc::kGspNoQueueLeft,
        formatted("client %u has no command queue (only the first %u do)", t, kCmdQueues));
  }
  uint8_t* queue = block_->data() + kCmdQueueBase + t * kCmdQueueBytes;
  std::atomic_ref<uint32_t> header(*reinterpret_cast<uint32_t*>(queue));
  const GuestMemory& memory = ctx.kernel.process().memory.guest();
  IpcReply reply;
  // Stops when no command is pending or bit 24 is set. `old` is refreshed by each failed swap
  // below, so a bit set by the client meanwhile can stop the loop before the next command.
  for (uint32_t old = header.load(); (old >> 8 & 0xFF) != 0 && !(old >> 24 & 1);) {
    const uint32_t cur = old & 0xFF;
    uint32_t words[8];
    std::memcpy(words, queue + kCmdBase + cur % kCmdSlots * kCmdBytes, sizeof words);
    const gx::Outcome done = gx::run(memory, words);
    reply.subject += (reply.subject.empty() ? "GX " : ", ") + std::string(done.name);
    // A refusal does not end the loop. If several commands are refused, the reply and the queue's
    // error word both hold the last one's result.
    if (done.result != 0) {
      reply.result = done.result;
      reply.why = std::string(done.name) + ": " + done.why;
      std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(queue + 4))
          .store(static_cast<uint32_t>(done.result));
    }
    for (uint8_t id : done.interrupts) relayInterrupt(id);
    // The client adds commands while we run: only cur and count are ours to move.
    for (;;) {
      // With index 14 and count 2 (0x020E), the next header is 0x0100: the index wraps to 0 and
      // one command is left. After a refusal it is 0x00800100.
      const uint32_t next = (cur + 1) % kCmdSlots | ((old >> 8 & 0xFF) - 1) << 8 |
                            (old & 0xFFFF0000) | (done.result != 0 ? 0x800000u : 0);
      // On failure `old` holds the client's new count, and one is taken off that, so a command
      // added meanwhile is kept.
      if (header.compare_exchange_weak(old, next)) {
        old = next;
        break;
      }
    }
  }
  return reply;
}

}  // namespace quill::sim
