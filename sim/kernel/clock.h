// Time of the simulated system, counted in system ticks (268,123,480 per second), and the
// deadlines waiting on it.
//
// Virtual time (the default) stands still while any thread runs and jumps to the next
// deadline when every thread waits, so runs are fast and repeat exactly. Real time follows
// the host's monotonic clock from the moment the run started. The clock itself does not
// decide when to move; the kernel's clock thread does (see kernel.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace quill::sim {

constexpr uint64_t kTicksPerSecond = 268123480;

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
  uint64_t now() const;
  // Virtual time only: moves the clock forward to `tick`.
  void advanceTo(uint64_t tick);
  // Real time: the host time at which `tick` is reached.
  std::chrono::steady_clock::time_point hostTimeOf(uint64_t tick) const;

  uint64_t add(uint64_t deadline, Kind kind, std::function<void()> fire);
  void cancel(uint64_t id);
  std::optional<uint64_t> nextDeadline() const;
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
