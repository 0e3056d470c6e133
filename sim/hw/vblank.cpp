#include "sim/hw/vblank.h"

#include "sim/kernel/kernel.h"

namespace quill::sim {

uint64_t VBlank::tickOfFrame(uint64_t frame) {
  // Exact to the tick, so no rounding drifts over a long run.
  const unsigned __int128 ticks =
      static_cast<unsigned __int128>(frame) * kTicksPerSecond * 100 / kFramesPer100Seconds;
  return static_cast<uint64_t>(ticks);
}

void VBlank::onVBlank(Stage stage, Hook hook) {
  hooks_[static_cast<size_t>(stage)].push_back(std::move(hook));
}

void VBlank::start() {
  kernel_.atTickLocked(tickOfFrame(frame() + 1), [this] { fire(); });
}

void VBlank::step() {
  const uint64_t frame = frame_.load(std::memory_order_relaxed) + 1;
  frame_.store(frame, std::memory_order_relaxed);
  for (const auto& stage : hooks_) {
    for (const Hook& hook : stage) hook(frame);
  }
}

void VBlank::fire() {
  step();
  kernel_.atTickLocked(tickOfFrame(frame() + 1), [this] { fire(); });
}

}  // namespace quill::sim
