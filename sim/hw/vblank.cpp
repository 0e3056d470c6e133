/*
 * Drives the frame counter from a chain of single kernel deadlines: start() arms the first, and
 * fire() runs step() and then arms the next from the new count. fire() also notes whether the
 * hooks readied a thread, which quiet() reads later. skipBefore() cuts the chain, moves the
 * counter forward and arms it again, so the frames that remain fire in the usual way.
 */
#include "sim/hw/vblank.h"

#include <algorithm>

#include "sim/kernel/kernel.h"

namespace quill::sim {

// Frame 1 falls at 26812348000 / 5983 = 4481422, the fraction dropped.
uint64_t VBlank::tickOfFrame(uint64_t frame) {
  // Exact to the tick, so no rounding drifts over a long run.
  const unsigned __int128 ticks =
      static_cast<unsigned __int128>(frame) * kTicksPerSecond * 100 / kFramesPer100Seconds;
  return static_cast<uint64_t>(ticks);
}

VBlank::VBlank(Kernel& kernel) : kernel_(kernel) {
  kernel_.addQuietDevice(this);
}

void VBlank::onVBlank(Stage stage, Hook hook) {
  hooks_[static_cast<size_t>(stage)].push_back(std::move(hook));
}

void VBlank::onSkip(SkipHook hook) {
  skipHooks_.push_back(std::move(hook));
}

void VBlank::neededFrames(FrameNeeded needed) {
  needed_.push_back(std::move(needed));
}

void VBlank::start() {
  schedule();
}

void VBlank::schedule() {
  timer_ = kernel_.atTickLocked(tickOfFrame(frame() + 1), [this] { fire(); });
}

uint64_t VBlank::mustRunAt() const {
  uint64_t tick = UINT64_MAX;
  for (const FrameNeeded& needed : needed_) {
    if (const auto frame = needed()) tick = std::min(tick, tickOfFrame(*frame));
  }
  return tick;
}

bool VBlank::quiet() const {
  // A thread readied since then by anything else changes the count and ends the quiet.
  return wokeNobody_ && kernel_.readyCount() == readiesAfter_;
}

bool VBlank::skipBefore(uint64_t tick) {
  if (tick == 0) return false;
  // The last frame before `tick`: tickOfFrame rounds down, so start from the estimate above
  // and step back.
  const auto estimate = static_cast<uint64_t>(static_cast<unsigned __int128>(tick) *
                                              kFramesPer100Seconds / (kTicksPerSecond * 100)) +
                        1;
  uint64_t last = estimate;
  while (last > 0 && tickOfFrame(last) >= tick) --last;
  const uint64_t now = frame();
  if (last < now + kReplayFrames + 2) return false;  // too few frames to be worth a jump
  // With now = 100 and last = 166, 2 frames are skipped and 103 to 166 still fire.
  const uint64_t skipped = last - kReplayFrames - now;
  // schedule() overwrites timer_, so a deadline left pending here would fire an extra frame.
  kernel_.cancelTickLocked(timer_);
  frame_.store(now + skipped, std::memory_order_relaxed);
  for (const SkipHook& hook : skipHooks_) hook(skipped);
  schedule();
  return true;
}

void VBlank::step() {
  const uint64_t frame = frame_.load(std::memory_order_relaxed) + 1;
  frame_.store(frame, std::memory_order_relaxed);
  for (const auto& stage : hooks_) {
    for (const Hook& hook : stage) hook(frame);
  }
}

void VBlank::fire() {
  // Taken before step(), whose hooks may ready threads.
  const bool idle = kernel_.allIdleLocked();
  const uint64_t before = kernel_.readyCount();
  step();
  readiesAfter_ = kernel_.readyCount();
  wokeNobody_ = idle && readiesAfter_ == before;
  schedule();
}

}  // namespace quill::sim
