// The input module: "hid:USER" and "hid:SPVR" are two doors to the same shared memory block
// and events, and the same sample writer.
//
// Shared memory (0x2B0 bytes of it are what a process maps and reads):
//
//   section  header  ring (8 entries)   entry
//   pad      0x000   0x028, 16 bytes    +0 held, +4 went down, +8 went up, +C circle pad (0)
//   touch    0x0A8   0x0C8,  8 bytes    +0 x, +2 y (u16 each), +4 1 while touched, else 0
//
// Each sample writes both sections (sample_ring.h). A pad sample carries the buttons held
// except the extra pad's, which only "ir:rst" reports; an untouched screen reads 0,0 and 0.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "sim/hw/input.h"
#include "sim/kernel/event.h"
#include "sim/kernel/shared_memory.h"
#include "sim/services/sample_ring.h"
#include "sim/services/service.h"

namespace quill::sim {

class HidModule {
 public:
  static constexpr uint32_t kMemorySize = 0x1000;
  static constexpr size_t kEvents = 5;  // pad 0, pad 1, accelerometer, gyroscope, debug pad

  explicit HidModule(const InputDevice& input);

  // Takes one sample of the input state at `tick`.
  void sample(uint64_t tick);
  // Samples that went by unwritten while nobody could see them (vblank.h).
  void skip(uint64_t samples) {
    pad_.skip(samples);
    touch_.skip(samples);
  }

  const std::shared_ptr<KSharedMemory>& memory() const { return memory_; }
  const std::array<std::shared_ptr<KEvent>, kEvents>& events() const { return events_; }
  SampleRing& pad() { return pad_; }
  SampleRing& touch() { return touch_; }

 private:
  const InputDevice& input_;
  std::shared_ptr<KSharedMemory> memory_;
  std::array<std::shared_ptr<KEvent>, kEvents> events_;
  SampleRing pad_;
  SampleRing touch_;
  uint32_t lastHeld_ = 0;
};

class HidService final : public Service {
 public:
  // `name` is "hid:USER" or "hid:SPVR".
  HidService(std::string name, std::shared_ptr<HidModule> module);

  HidModule& module() { return *module_; }

 private:
  IpcReply getHandles(ServiceContext& ctx, const IpcRequest& req);

  std::shared_ptr<HidModule> module_;
};

}  // namespace quill::sim
