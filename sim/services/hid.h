// The input module: "hid:USER" and "hid:SPVR" are two doors to the same shared memory block
// and events, and the same sample writer.
//
// Shared memory (0x2B0 bytes of it are what a process maps and reads):
//
//   section        header  ring                 entry
//   pad            0x000   0x028,  8 x 16 bytes  +0 held, +4 went down, +8 went up,
//                                                +C circle pad x, +E y (s16 each)
//   touch          0x0A8   0x0C8,  8 x 8 bytes   +0 x, +2 y (u16 each), +4 1 while touched
//   accelerometer  0x108   0x128,  8 x 6 bytes   +0 x, +2 y, +4 z (s16 each)
//   gyroscope      0x158   0x178, 32 x 6 bytes   +0 x, +2 y, +4 z (s16 each)
//
// Each sample writes the pad and the touch screen (sample_ring.h), and each motion sensor
// while a client has it enabled, signalling the sensor's event. A pad sample carries the
// buttons held except the extra pad's, which only "ir:rst" reports, and the circle pad's
// direction bits: KEY_CPAD_* is held while the pad is more than kCircleDirection from the
// centre that way, as the console's input module sets it. An untouched screen reads 0,0 and
// 0.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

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
  static constexpr size_t kAccelEvent = 2, kGyroEvent = 3;
  static constexpr int16_t kCircleDirection = 40;

  explicit HidModule(const InputDevice& input);

  // Takes one sample of the input state at `tick`; returns the events it signals.
  std::vector<KEvent*> sample(uint64_t tick);
  // Samples that went by unwritten while nobody could see them (vblank.h).
  void skip(uint64_t samples);

  // The motion sensors: sampled only while enabled.
  void enableAccel(bool on) { accelOn_ = on; }
  void enableGyro(bool on) { gyroOn_ = on; }

  const std::shared_ptr<KSharedMemory>& memory() const { return memory_; }
  const std::array<std::shared_ptr<KEvent>, kEvents>& events() const { return events_; }
  SampleRing& pad() { return pad_; }
  SampleRing& touch() { return touch_; }
  SampleRing& accel() { return accel_; }
  SampleRing& gyro() { return gyro_; }

 private:
  const InputDevice& input_;
  std::shared_ptr<KSharedMemory> memory_;
  std::array<std::shared_ptr<KEvent>, kEvents> events_;
  SampleRing pad_;
  SampleRing touch_;
  SampleRing accel_;
  SampleRing gyro_;
  uint32_t lastHeld_ = 0;
  bool accelOn_ = false;
  bool gyroOn_ = false;
};

class HidService final : public Service {
 public:
  // `name` is "hid:USER" or "hid:SPVR".
  HidService(std::string name, std::shared_ptr<HidModule> module);

  HidModule& module() { return *module_; }

 private:
  IpcReply getHandles(ServiceContext& ctx, const IpcRequest& req);
  // Enable or disable one motion sensor.
  void sensorSwitch(uint16_t id, const char* name, void (HidModule::*set)(bool), bool on);

  std::shared_ptr<HidModule> module_;
};

}  // namespace quill::sim
