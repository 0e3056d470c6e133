// The vertical blank: the display's refresh, 59.83 times a second of the kernel's clock
// (virtual or real time), and the one beat every simulated device keeps.
//
// Each vertical blank is a device deadline of the kernel: it keeps time moving, but it is no
// time-out a thread waits for, so a process whose threads wait for something no vertical blank
// brings is still found deadlocked. At each one the frame counter goes up by one and the hooks
// run, with the kernel lock held, stage by stage in the order of Stage (and within a stage in
// the order they were added), so what a frame shows, reads and relays never depends on the
// order in which the parts of the simulator were set up.
//
// While every thread waits for something no frame brings (a long sleep, say), the vertical
// blanks wake nobody, and the kernel's idle jump moves past them (quiet_device.h): the frames
// in between are counted and the skip hooks told how many went by, and only the last
// kReplayFrames fire with their hooks, so whatever a frame leaves behind that fills up or
// wraps round (relay queues, sample rings) is as it would be after every frame had fired.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/kernel/quiet_device.h"

namespace quill::sim {

class Kernel;

class VBlank final : public QuietDevice {
 public:
  // 59.83 Hz, as a ratio: 5983 frames every 100 seconds.
  static constexpr uint64_t kFramesPer100Seconds = 5983;

  // What runs at a vertical blank, in this order.
  enum class Stage {
    FramebufferInfo,  // services hand the display what clients wrote into shared memory
    Display,          // the display latches what each screen shows this frame
    Timeline,         // the front end's script events of this frame (screenshots see the latch)
    Input,            // the input sampler writes this frame's sample
    Interrupts,       // GPU interrupts are relayed: the app wakes last, to a complete frame
    Count,
  };
  // Called with the number of the frame that begins (1 for the first vertical blank).
  using Hook = std::function<void(uint64_t frame)>;
  // Called with the number of frames the idle jump went past without firing them.
  using SkipHook = std::function<void(uint64_t frames)>;
  // The next frame that must fire as usual, if any.
  using FrameNeeded = std::function<std::optional<uint64_t>()>;
  // Frames at the end of an idle jump that fire with their hooks.
  static constexpr uint64_t kReplayFrames = 64;

  explicit VBlank(Kernel& kernel);
  VBlank(const VBlank&) = delete;
  VBlank& operator=(const VBlank&) = delete;

  // Adds a hook; before start(), or with the kernel lock held.
  void onVBlank(Stage stage, Hook hook);
  // A device whose per-frame state counts frames (a ring's index) learns of skipped frames.
  void onSkip(SkipHook hook);
  // A device that brings something new at a frame (a script event) keeps the jump short of it.
  void neededFrames(FrameNeeded needed);
  // Schedules the first vertical blank; before the kernel starts, or with its lock held.
  void start();

  // One vertical blank's work now (count the frame, run the hooks), with the kernel lock
  // held; the scheduled vertical blanks do this, and a benchmark may too.
  void step();

  // Vertical blanks so far.
  uint64_t frame() const { return frame_.load(std::memory_order_relaxed); }
  // The tick at which vertical blank `frame` happens (frame 0 is the start of time).
  static uint64_t tickOfFrame(uint64_t frame);

  // QuietDevice.
  bool quiet() const override;
  uint64_t mustRunAt() const override;
  bool skipBefore(uint64_t tick) override;

 private:
  void fire();
  void schedule();

  Kernel& kernel_;
  std::array<std::vector<Hook>, static_cast<size_t>(Stage::Count)> hooks_;
  std::vector<SkipHook> skipHooks_;
  std::vector<FrameNeeded> needed_;
  std::atomic<uint64_t> frame_{0};
  uint64_t timer_ = 0;  // the kernel's deadline of the next vertical blank
  // Whether the last one fired while every thread waited and woke none; the kernel's count of
  // readied threads after it.
  bool wokeNobody_ = false;
  uint64_t readiesAfter_ = 0;
};

}  // namespace quill::sim
