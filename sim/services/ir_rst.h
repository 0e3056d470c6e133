// "ir:rst", the New 3DS's extra pad: ZL, ZR and the C-stick, in a shared memory block of its
// own, sampled with the input module.
//
//   0x00  section header (sample_ring.h)
//   0x18  ring of 8 entries of 16 bytes: +0 held, +4 went down, +8 went up, +C C-stick (0)
#pragma once

#include <memory>
#include <optional>

#include "sim/hw/input.h"
#include "sim/kernel/event.h"
#include "sim/kernel/shared_memory.h"
#include "sim/services/sample_ring.h"
#include "sim/services/service.h"

namespace quill::sim {

class IrRstService final : public Service {
 public:
  static constexpr uint32_t kMemorySize = 0x1000;

  explicit IrRstService(const InputDevice& input);

  // Takes one sample of the extra pad at `tick`.
  void sample(uint64_t tick);
  void skip(uint64_t samples) { ring_.skip(samples); }

  SampleRing& ring() { return ring_; }
  KEvent& event() { return *event_; }
  // The arguments of the Initialize in effect (none before it and after Shutdown).
  struct Setting {
    uint32_t updatePeriod;  // the first word; the runtime sends 10
    uint32_t raw;           // the second word, sent as a byte
  };
  const std::optional<Setting>& initialized() const { return initialized_; }

 private:
  IpcReply getHandles(ServiceContext& ctx, const IpcRequest& req);
  IpcReply initialize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply shutdown(ServiceContext& ctx, const IpcRequest& req);

  const InputDevice& input_;
  std::shared_ptr<KSharedMemory> memory_;
  std::shared_ptr<KEvent> event_;
  SampleRing ring_;
  uint32_t lastHeld_ = 0;
  std::optional<Setting> initialized_;
};

}  // namespace quill::sim
