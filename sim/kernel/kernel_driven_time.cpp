// Driven time: how a backend that runs every simulated thread itself, on one host thread,
// moves time in place of the clock thread (the ARM runner's machine, whose instructions each
// take one tick).
//
// Principle of operation
//
// The machine runs both cores in turns over spans of ticks and tells the kernel what happened;
// the kernel decides what that means, as it would for any run:
//   - Each core keeps its own time within a span. Before the kernel sees to a core's thread the
//     machine sets the clock to that core's time (driveClock); the core's instructions and
//     kernel calls move it on, and the trace and svcGetSystemTick show it. So the two cores' times
//     may differ by part of a span, as two real cores' may, but each core's time only grows.
//   - When both cores have run the span, endSpan sets the clock to the span's end and delivers
//     the deadlines due by then. The machine ends a span at the next deadline, so a deadline
//     falls due at the tick it names, while threads run or not.
//   - When no core has a thread to run, idle() moves virtual time to the next deadline, or
//     waits for it under real time, and ends a run that can never go on as a deadlock, as the
//     clock thread does (kernel_clock.cpp).
//   - A thread spinning without kernel calls moves time now, so "nothing can move time" no
//     longer tells a stuck run; nor does a long time without kernel calls, which a long
//     computation takes too. A run is held when threads hold their cores while, for spinLimit
//     of the clock's own time, no thread has taken its core and none has made a kernel call (a
//     thread a device woke that only synchronises does not count, as for the deadlock rule),
//     while no thread waits with a time-out and nothing outside the process has events left to
//     deliver. Only the threads holding a core can then change anything but what devices write,
//     and they run deterministically: once their registers and the process's memory come back
//     to a state seen before while held (looked at once a second of the clock's time,
//     heldStateCameBack), they go round the same states for ever, and the run ends as a
//     deadlock naming them. With virtual time the looks fall at exact instructions, so the same
//     run always ends at the same instruction.
// Under real time the clock follows the wall clock: it is never set, and endSpan delivers
// what the wall clock says is due.
#include <algorithm>

#include "sim/kernel/kernel.h"
#include "sim/kernel/run_status.h"

namespace quill::sim {

Kernel::CoreState Kernel::coreState(int core) {
  std::lock_guard lk(lock_);
  CoreState state;
  state.ended = ended_;
  state.running = sched_.running(core);
  state.outranked = state.running && sched_.outranked(state.running);
  state.nextDeadline = clock_.nextDeadline();
  return state;
}

void Kernel::driveClock(uint64_t tick) {
  std::lock_guard lk(lock_);
  if (!clock_.realtime()) clock_.setVirtual(tick);
}

uint64_t Kernel::currentTick() {
  std::lock_guard lk(lock_);
  return clock_.now();
}

bool Kernel::endSpan(uint64_t tick) {
  std::lock_guard lk(lock_);
  if (!clock_.realtime()) clock_.setVirtual(tick);
  fireDue(clock_.now());
  watchRuns();
  if (progressCalls_ != drivenSeenCalls_) {
    drivenSeenCalls_ = progressCalls_;
    lastCallTick_ = clock_.now();
  }
  if (ended_) return false;
  if (!heldWithoutProgress()) {
    heldStates_.clear();
  } else if (heldStateCameBack()) {
    endHeldWithoutProgress(clock_.realtime() ? "real" : "virtual");
  }
  return !ended_;
}

bool Kernel::heldStateCameBack() {
  const uint64_t now = clock_.now();
  if (!heldStates_.empty() && now - heldStateTick_ < kTicksPerSecond) return false;
  heldStateTick_ = now;
  const std::optional<uint64_t> digest = backend_->heldStateDigest();
  return digest && !heldStates_.insert(*digest).second;
}

bool Kernel::heldWithoutProgress() const {
  if (sched_.allIdle() || clock_.hasThreadTimeouts() || externalEventsPending()) return false;
  const uint64_t now = clock_.now();
  const uint64_t last = std::max(lastRunTick_, lastCallTick_);
  const auto limit = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(config_.spinLimit).count());
  return now > last && now - last >= nsToTicks(limit);
}

bool Kernel::idle() {
  std::unique_lock lk(lock_);
  watchRuns();
  if (!ended_ && sched_.allIdle()) {
    if (clock_.realtime()) {
      stepRealtime(lk);
    } else {
      stepVirtual(lk);
    }
  }
  return !ended_;
}

}  // namespace quill::sim
