// The vertical blank: the display's refresh, 59.83 times a second of the kernel's clock
// (virtual or real time), and the one beat every simulated device keeps.
//
// Each vertical blank is a device deadline of the kernel: it keeps time moving, but it is no
// time-out a thread waits for, so a process whose threads wait for something no vertical blank
// brings is still found deadlocked. At each one the frame counter goes up by one and the hooks
// run, with the kernel lock held, stage by stage in the order of Stage (and within a stage in
// the order they were added), so what a frame shows, reads and relays never depends on the
// order in which the parts of the simulator were set up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace quill::sim {

class Kernel;

class VBlank {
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

  explicit VBlank(Kernel& kernel) : kernel_(kernel) {}
  VBlank(const VBlank&) = delete;
  VBlank& operator=(const VBlank&) = delete;

  // Adds a hook; before start(), or with the kernel lock held.
  void onVBlank(Stage stage, Hook hook);
  // Schedules the first vertical blank; before the kernel starts, or with its lock held.
  void start();

  // One vertical blank's work now (count the frame, run the hooks), with the kernel lock
  // held; the scheduled vertical blanks do this, and a benchmark may too.
  void step();

  // Vertical blanks so far.
  uint64_t frame() const { return frame_.load(std::memory_order_relaxed); }
  // The tick at which vertical blank `frame` happens (frame 0 is the start of time).
  static uint64_t tickOfFrame(uint64_t frame);

 private:
  void fire();

  Kernel& kernel_;
  std::array<std::vector<Hook>, static_cast<size_t>(Stage::Count)> hooks_;
  std::atomic<uint64_t> frame_{0};
};

}  // namespace quill::sim
