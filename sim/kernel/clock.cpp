/*
 * Converts between ticks and nanoseconds and keeps the pending deadlines. One map, ordered by
 * (deadline, id), has the earliest timer at its front; a second leads from an id to its deadline,
 * so cancel() needs no search through the timers. add(), cancel() and popDue() change both maps
 * and the count of thread time-outs together. popDue() hands the timer to its caller without
 * running it.
 */
#include "sim/kernel/clock.h"

namespace quill::sim {

uint64_t nsToTicks(uint64_t ns) {
  // Rounded up, so a time-out never ends before its time.
  const unsigned __int128 t = static_cast<unsigned __int128>(ns) * kTicksPerSecond;
  // 1 ns is about 0.27 of a tick and becomes 1.
  return static_cast<uint64_t>((t + 999999999) / 1000000000);
}

// Rounded down, which nsToTicks() undoes by rounding up: tick 1 is 3 ns, and 3 ns is tick 1 again,
// so at hostTimeOf(tick) real time has reached that tick.
uint64_t ticksToNs(uint64_t ticks) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000000000 /
                               kTicksPerSecond);
}

Clock::Clock(bool realtime) : realtime_(realtime), start_(std::chrono::steady_clock::now()) {}

uint64_t Clock::now() const {
  if (!realtime_) return virtualNow_;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - start_);
  return nsToTicks(static_cast<uint64_t>(ns.count()));
}

void Clock::advanceTo(uint64_t tick) {
  if (tick > virtualNow_) virtualNow_ = tick;
}

std::chrono::steady_clock::time_point Clock::hostTimeOf(uint64_t tick) const {
  return start_ + std::chrono::nanoseconds(ticksToNs(tick));
}

uint64_t Clock::add(uint64_t deadline, Kind kind, std::function<void()> fire) {
  const uint64_t id = nextId_++;
  // The id in the key keeps timers with equal deadlines apart and orders them as they were added.
  timers_.emplace(std::make_pair(deadline, id), Timer{kind, std::move(fire)});
  deadlineOf_[id] = deadline;
  if (kind == Kind::ThreadTimeout) ++threadTimeouts_;
  return id;
}

void Clock::cancel(uint64_t id) {
  auto it = deadlineOf_.find(id);
  if (it == deadlineOf_.end()) return;
  // Used without a check for end(), since both maps hold the same ids.
  auto t = timers_.find({it->second, id});
  if (t->second.kind == Kind::ThreadTimeout) --threadTimeouts_;
  timers_.erase(t);
  deadlineOf_.erase(it);
}

std::optional<uint64_t> Clock::nextDeadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

std::optional<uint64_t> Clock::nextThreadTimeout() const {
  if (threadTimeouts_ == 0) return std::nullopt;
  // Device deadlines are few (the vertical blank, the date): this walk is short.
  for (const auto& [key, timer] : timers_) {
    // The map is in deadline order, so the first match is the earliest.
    if (timer.kind == Kind::ThreadTimeout) return key.first;
  }
  return std::nullopt;
}

std::optional<uint64_t> Clock::deadlineOf(uint64_t id) const {
  auto it = deadlineOf_.find(id);
  if (it == deadlineOf_.end()) return std::nullopt;
  return it->second;
}

std::optional<Clock::Timer> Clock::popDue(uint64_t tick) {
  if (timers_.empty() || timers_.begin()->first.first > tick) return std::nullopt;
  auto it = timers_.begin();
  Timer t = std::move(it->second);
  // `it` supplies the id, so this comes before the erase that invalidates it.
  deadlineOf_.erase(it->first.second);
  timers_.erase(it);
  if (t.kind == Kind::ThreadTimeout) --threadTimeouts_;
  return t;
}

}  // namespace quill::sim
