// The clock thread: moves time and fires deadlines, and tells a deadlock from a quiet spell.
#include <sstream>

#include "sim/kernel/kernel.h"
#include "sim/kernel/run_status.h"

namespace quill::sim {

namespace {
// With virtual time, the run is stuck when no thread has run for this long and none waits
// with a time-out.
constexpr uint64_t kDeadlockTicks = 10 * kTicksPerSecond;
// The kernel publishes the date/time afresh once a second.
constexpr uint64_t kDateRefreshTicks = kTicksPerSecond;
}  // namespace

void Kernel::refreshDateTime() {
  const uint64_t tick = clock_.now();
  pages_->setDateTime(config_.startDateMs + ticksToNs(tick) / 1000000, tick);
  clock_.add(tick + kDateRefreshTicks, Clock::Kind::Device, [this] { refreshDateTime(); });
}

void Kernel::fireDue(uint64_t tick) {
  while (auto timer = clock_.popDue(tick)) timer->fire();
}

void Kernel::clockMain() {
  std::unique_lock lk(lock_);
  while (!stopping_) {
    if (sched_.runCount() != seenRuns_) {
      seenRuns_ = sched_.runCount();
      lastRunTick_ = clock_.now();
    }
    if (ended_) {
      clockCv_.wait(lk);
      continue;
    }
    const auto next = clock_.nextDeadline();
    if (clock_.realtime()) {
      if (!next) {
        clockCv_.wait(lk);
      } else if (clock_.now() < *next) {
        clockCv_.wait_until(lk, clock_.hostTimeOf(*next));
      } else {
        fireDue(clock_.now());
      }
      continue;
    }
    if (!sched_.allIdle()) {
      clockCv_.wait(lk);
      continue;
    }
    const uint64_t limit = lastRunTick_ + kDeadlockTicks;
    if (!clock_.hasThreadTimeouts() && (!next || *next > limit)) {
      clock_.advanceTo(limit);
      traceLine("note deadlock");
      endRunLocked(kDeadlock, deadlockReport());
      continue;
    }
    if (!next) {
      clockCv_.wait(lk);
      continue;
    }
    clock_.advanceTo(*next);
    fireDue(*next);
  }
}

std::string Kernel::deadlockReport() const {
  std::ostringstream s;
  s << "deadlock: no thread has run for 10 seconds and none can be woken";
  for (const auto& t : process_->threads) {
    s << "\n  thread " << t->id << " (priority 0x" << std::hex << t->priority << std::dec
      << ", core " << t->core << "): " << t->describeWait();
  }
  return s.str();
}

std::string KThread::describeWait() const {
  std::ostringstream s;
  switch (wait.kind) {
    case Wait::Kind::None:
      s << (state == State::Dead ? "ended" : "not waiting");
      break;
    case Wait::Kind::Arbiter:
      s << "waits on the arbiter for address 0x" << std::hex << wait.address;
      break;
    case Wait::Kind::Objects:
      s << "waits for " << (wait.all ? "all of" : "any of");
      for (const auto& o : wait.objects) {
        s << " " << objectKindName(o->kind());
        if (o->kind() == ObjectKind::Thread) s << " " << static_cast<const KThread&>(*o).id;
      }
      break;
  }
  return s.str();
}

const char* objectKindName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Process:
      return "process";
    case ObjectKind::Thread:
      return "thread";
    case ObjectKind::Event:
      return "event";
    case ObjectKind::AddressArbiter:
      return "address arbiter";
    case ObjectKind::Session:
      return "session";
    case ObjectKind::SharedMemory:
      return "shared memory";
  }
  return "object";
}

}  // namespace quill::sim
