// Time of the simulated system, counted in system ticks (268,123,480 per second), and the
// deadlines waiting on it.
//
// Virtual time (the default) moves by a fixed cost for every kernel call (kKernelCallTicks) and
// jumps to the next deadline when every thread waits, so runs are fast and repeat exactly, and
// a thread that polls the tick sees time pass. Real time follows the host's monotonic clock
// from the moment the run started. The clock itself does not decide when to move; the kernel
// does (kernel.cpp, kernel_clock.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace quill::sim {

constexpr uint64_t kTicksPerSecond = 268123480;

// What one kernel call costs in virtual time: 268 ticks, one microsecond, about what the
// console's ARM11 spends entering the kernel, dispatching a call and returning. Native code
// between calls costs nothing, so this is the only way a running thread moves virtual time.
constexpr uint64_t kKernelCallTicks = 268;

uint64_t nsToTicks(uint64_t ns);
uint64_t ticksToNs(uint64_t ticks);

class Clock {
 public:
  // What a deadline stands for; deadlock detection treats thread time-outs apart.
  enum class Kind { ThreadTimeout, Device };
  struct Timer {
    Kind kind;
    std::function<void()> fire;
  };

  explicit Clock(bool realtime);

  bool realtime() const { return realtime_; }
  // Real time: tick 0 is now. Called as the run starts, so the time set-up took (opening a
  // window, say) does not count as frames already due.
  void startNow() { start_ = std::chrono::steady_clock::now(); }
  uint64_t now() const;
  // Virtual time only: moves the clock forward to `tick`.
  void advanceTo(uint64_t tick);
  // Virtual time only: sets the clock to `tick`, earlier or later. Driven time shows each core
  // its own time, and the two cores' times differ by part of a span (kernel_driven_time.cpp).
  void setVirtual(uint64_t tick) { virtualNow_ = tick; }
  // Real time: the host time at which `tick` is reached.
  std::chrono::steady_clock::time_point hostTimeOf(uint64_t tick) const;

  uint64_t add(uint64_t deadline, Kind kind, std::function<void()> fire);
  void cancel(uint64_t id);
  std::optional<uint64_t> nextDeadline() const;
  // The earliest thread time-out, if any.
  std::optional<uint64_t> nextThreadTimeout() const;
  std::optional<uint64_t> deadlineOf(uint64_t id) const;
  bool hasThreadTimeouts() const { return threadTimeouts_ > 0; }
  // Removes and returns the earliest timer if it is due at `tick`.
  std::optional<Timer> popDue(uint64_t tick);

 private:
  bool realtime_;
  uint64_t virtualNow_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::map<std::pair<uint64_t, uint64_t>, Timer> timers_;  // (deadline, id) -> timer
  std::map<uint64_t, uint64_t> deadlineOf_;                // id -> deadline
  uint64_t nextId_ = 1;
  int threadTimeouts_ = 0;
};

}  // namespace quill::sim
