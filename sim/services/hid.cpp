#include "sim/services/hid.h"

namespace quill::sim {

namespace {
constexpr uint32_t kPadSection = 0x000, kPadRing = 0x028, kPadEntry = 16;
constexpr uint32_t kTouchSection = 0x0A8, kTouchRing = 0x0C8, kTouchEntry = 8;
}  // namespace

HidModule::HidModule(const InputDevice& input)
    : input_(input),
      memory_(std::make_shared<KSharedMemory>("hid", kMemorySize, kPermRead)),
      pad_(memory_->data(), kPadSection, kPadRing, kPadEntry),
      touch_(memory_->data(), kTouchSection, kTouchRing, kTouchEntry) {
  for (auto& event : events_) event = std::make_shared<KEvent>(ResetType::OneShot);
}

void HidModule::sample(uint64_t tick) {
  const uint32_t held = input_.held() & ~kExtraPadKeys;
  pad_.write(tick, {held, held & ~lastHeld_, lastHeld_ & ~held});
  lastHeld_ = held;
  const auto point = input_.touchPoint();
  const TouchPoint at = point.value_or(TouchPoint{});
  touch_.write(tick, {at.x | uint32_t{at.y} << 16, point ? 1u : 0u});
}

HidService::HidService(std::string name, std::shared_ptr<HidModule> module)
    : Service(std::move(name)), module_(std::move(module)) {
  command(0x000A, "GetHandles", 0, 0, &HidService::getHandles);
}

IpcReply HidService::getHandles(ServiceContext&, const IpcRequest&) {
  IpcReply reply;
  reply.copyHandles.push_back(module_->memory());
  for (const auto& event : module_->events()) reply.copyHandles.push_back(event);
  return reply;
}

}  // namespace quill::sim
