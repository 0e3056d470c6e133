/*
 * Fills the input module's shared memory from the simulated input device and answers the commands
 * that hand it out. HidModule owns the block, its events and the rings laid over it; sample()
 * writes the rings and returns the events, which its caller must signal. HidService's commands
 * only pass out handles or flip the two sensor flags that sample() and skip() test.
 */
#include "sim/services/hid.h"

namespace quill::sim {

namespace {
constexpr uint32_t kPadSection = 0x000, kPadRing = 0x028, kPadEntry = 16;
constexpr uint32_t kTouchSection = 0x0A8, kTouchRing = 0x0C8, kTouchEntry = 8;
constexpr uint32_t kAccelSection = 0x108, kAccelRing = 0x128, kMotionEntry = 6;
constexpr uint32_t kGyroSection = 0x158, kGyroRing = 0x178, kGyroEntries = 32;
constexpr uint32_t kCpadRight = 1u << 28, kCpadLeft = 1u << 29, kCpadUp = 1u << 30,
                   kCpadDown = 1u << 31;

uint32_t circleDirections(CirclePosition at) {
  // The comparison is strict: with the edge at 40, dx = 40 sets no bit and dx = 41 sets
  // kCpadRight. The axes are tested apart, so a diagonal sets two bits.
  constexpr int16_t edge = HidModule::kCircleDirection;
  return (at.dx > edge ? kCpadRight : 0) | (at.dx < -edge ? kCpadLeft : 0) |
         (at.dy > edge ? kCpadUp : 0) | (at.dy < -edge ? kCpadDown : 0);
}

uint32_t circleWord(CirclePosition at) {
  // Narrowing to 16 bits first keeps a negative x from spreading its sign over y: dx = -1, dy = 2
  // gives 0x0002FFFF.
  return static_cast<uint16_t>(at.dx) | uint32_t{static_cast<uint16_t>(at.dy)} << 16;
}

void writeMotion(SampleRing& ring, uint64_t tick, Motion m) {
  ring.writeHalves(
      tick, {static_cast<uint16_t>(m.x), static_cast<uint16_t>(m.y), static_cast<uint16_t>(m.z)});
}

}  // namespace

HidModule::HidModule(const InputDevice& input)
    : input_(input),
      memory_(std::make_shared<KSharedMemory>("hid", kMemorySize, kPermRead)),
      pad_(memory_->data(), kPadSection, kPadRing, kPadEntry),
      touch_(memory_->data(), kTouchSection, kTouchRing, kTouchEntry),
      accel_(memory_->data(), kAccelSection, kAccelRing, kMotionEntry),
      gyro_(memory_->data(), kGyroSection, kGyroRing, kMotionEntry, kGyroEntries) {
  for (auto& event : events_) event = std::make_shared<KEvent>(ResetType::OneShot);
}

std::vector<KEvent*> HidModule::sample(uint64_t tick) {
  const CirclePosition circle = input_.circle();
  const uint32_t held = (input_.held() & ~kExtraPadKeys) | circleDirections(circle);
  // The direction bits are part of held, so they get down and up edges as buttons do. lastHeld_
  // must still be the previous sample here: from 0b01 to 0b10, down is 0b10 and up is 0b01.
  pad_.write(tick, {held, held & ~lastHeld_, lastHeld_ & ~held, circleWord(circle)});
  lastHeld_ = held;
  const auto point = input_.touchPoint();
  const TouchPoint at = point.value_or(TouchPoint{});
  touch_.write(tick, {at.x | uint32_t{at.y} << 16, point ? 1u : 0u});
  std::vector<KEvent*> signalled{events_[0].get()};
  if (accelOn_) {
    writeMotion(accel_, tick, input_.accel());
    signalled.push_back(events_[kAccelEvent].get());
  }
  if (gyroOn_) {
    writeMotion(gyro_, tick, input_.gyro());
    signalled.push_back(events_[kGyroEvent].get());
  }
  return signalled;
}

void HidModule::skip(uint64_t samples) {
  pad_.skip(samples);
  touch_.skip(samples);
  if (accelOn_) accel_.skip(samples);
  if (gyroOn_) gyro_.skip(samples);
}

HidService::HidService(std::string name, std::shared_ptr<HidModule> module)
    : Service(std::move(name)), module_(std::move(module)) {
  command(0x000A, "GetHandles", 0, 0, &HidService::getHandles);
  sensorSwitch(0x0011, "EnableAccelerometer", &HidModule::enableAccel, true);
  sensorSwitch(0x0012, "DisableAccelerometer", &HidModule::enableAccel, false);
  sensorSwitch(0x0013, "EnableGyroscope", &HidModule::enableGyro, true);
  sensorSwitch(0x0014, "DisableGyroscope", &HidModule::enableGyro, false);
}

void HidService::sensorSwitch(uint16_t id, const char* name, void (HidModule::*set)(bool),
                              bool on) {
  // The flag is a switch, not a count: one disable stops the sensor however many enables came
  // before it.
  command(id, name, 0, 0, [this, set, on](ServiceContext&, const IpcRequest&) {
    (*module_.*set)(on);
    return IpcReply{};
  });
}

IpcReply HidService::getHandles(ServiceContext&, const IpcRequest&) {
  IpcReply reply;
  // The order is the reply's contract: the memory first, then the events in array order.
  reply.copyHandles.push_back(module_->memory());
  for (const auto& event : module_->events()) reply.copyHandles.push_back(event);
  return reply;
}

}  // namespace quill::sim
