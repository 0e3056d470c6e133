// "gsp::Gpu", the GPU service: the GPU right, the screens' framebuffer descriptions, the data
// cache, the system area of VRAM, and the relay of GPU interrupts to registered clients.
//
// The service creates one shared memory block (0x1000 bytes) and hands it to every client
// that registers an interrupt relay queue, with the client's index t (0 to 7):
//
//   offset            size   content
//   0x40 * t          0x40   relay queue: header word (cur bits 0-7, count 8-15, err 16-23,
//                            unused 24-31), 8 bytes unused, ring of 52 entries at 0xC
//   0x200 + 0x80 * t  0x80   framebuffer info, upper screen at +0x00, lower at +0x40: slot
//                            index (byte 0), update flag (byte 1), slots 0 and 1 of seven
//                            words each at +0x04 and +0x20
//
// At each vertical blank the service first takes every framebuffer-info block whose update
// flag is set (clearing the flag) and hands the newest slot to the display, which then
// latches; later in the same vertical blank it pushes VBlank0 and VBlank1 into every client's
// ring and signals the client's relay event. A full ring drops the entry and sets err. The
// ring's header is read and written only by one atomic compare-and-swap at a time, as the
// client pops with an exclusive load and store.
//
// The block also holds a command queue for each of the first four clients, at 0x800 + 0x200 * t
// (the block has no room for more; include/3ds/gpu/gx.h has the layout). TriggerCmdReqQueue
// runs every pending command of the caller's queue at once, in order (sim/services/gx_engine.h),
// advancing the queue's index and count by compare-and-swap as the client adds to them, and
// relays each finished command's interrupts. A command that is refused marks the queue's error
// byte and word, and the trigger answers with its error; the commands after it still run. The
// reply's trace names the commands the trigger ran.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/hw/hardware.h"
#include "sim/kernel/event.h"
#include "sim/kernel/shared_memory.h"
#include "sim/services/service.h"

namespace quill::sim {

class GspGpuService final : public Service {
 public:
  static constexpr uint32_t kBlockSize = 0x1000;
  static constexpr unsigned kMaxClients = 8;
  static constexpr unsigned kRingEntries = 52;
  static constexpr uint8_t kVBlank0 = 2, kVBlank1 = 3;

  GspGpuService(Kernel& kernel, Hardware& hardware);
  void sessionClosed(KSession& session) override;

  // What tests look at, with the kernel lock held or while no vertical blank can come.

  // The last description each screen was given (by SetBufferSwap or a framebuffer-info
  // block), before or after the display latched it.
  std::optional<FramebufferDesc> lastDescription(Screen s) const { return last_[index(s)]; }
  // Who holds the GPU right: a session, or null.
  const void* rightOwner() const { return rightOwner_; }
  // The shared memory block every client maps.
  const std::shared_ptr<KSharedMemory>& block() const { return block_; }
  // The client index of a session's relay queue, if it registered one.
  std::optional<uint8_t> clientIndex(const KSession& session) const;

  // The GPU right for a program other than the process (the HOME menu): taken only when no
  // one holds it, given back only by its holder.
  bool takeRightFor(const void* holder);
  void releaseRightOf(const void* holder);

  // Pushes interrupt `id` into every registered client's ring and signals its relay event.
  void relayInterrupt(uint8_t id);

 private:
  struct Client {
    uint8_t index;
    std::shared_ptr<KEvent> event;
  };

  static size_t index(Screen s) { return static_cast<size_t>(s); }
  void describe(Screen s, const FramebufferDesc& desc);
  void takeFramebufferInfo();
  void push(const Client& client, uint8_t id);

  IpcReply setBufferSwap(ServiceContext& ctx, const IpcRequest& req);
  IpcReply flushDataCache(ServiceContext& ctx, const IpcRequest& req);
  IpcReply setLcdForceBlack(ServiceContext& ctx, const IpcRequest& req);
  IpcReply registerInterruptRelayQueue(ServiceContext& ctx, const IpcRequest& req);
  IpcReply unregisterInterruptRelayQueue(ServiceContext& ctx, const IpcRequest& req);
  IpcReply acquireRight(ServiceContext& ctx, const IpcRequest& req);
  IpcReply releaseRight(ServiceContext& ctx, const IpcRequest& req);
  IpcReply importDisplayCaptureInfo(ServiceContext& ctx, const IpcRequest& req);
  IpcReply saveVramSysArea(ServiceContext& ctx, const IpcRequest& req);
  IpcReply restoreVramSysArea(ServiceContext& ctx, const IpcRequest& req);
  IpcReply triggerCmdReqQueue(ServiceContext& ctx, const IpcRequest& req);

  Kernel& kernel_;
  Hardware& hardware_;
  std::shared_ptr<KSharedMemory> block_;
  std::map<const KSession*, Client> clients_;
  const void* rightOwner_ = nullptr;
  std::array<std::optional<FramebufferDesc>, 2> last_;
  // Video memory as SaveVramSysArea found it; null until then. Not zeroed when made: the save
  // writes all of it.
  std::unique_ptr<uint8_t[]> savedVram_;
};

}  // namespace quill::sim
