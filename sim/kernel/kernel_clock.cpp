// The clock thread: moves time and fires deadlines, and tells a deadlock from a quiet spell.
#include <algorithm>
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

void Kernel::atTickLocked(uint64_t tick, std::function<void()> fire) {
  clock_.add(tick, Clock::Kind::Device, std::move(fire));
  // Under real time the clock thread may sleep until a later deadline.
  clockCv_.notify_all();
}

void Kernel::fireDue(uint64_t tick) {
  while (auto timer = clock_.popDue(tick)) {
    firingDevice_ = timer->kind == Clock::Kind::Device;
    timer->fire();
    firingDevice_ = false;
  }
}

void Kernel::noteWork(KThread& self, const SvcEntry* entry) {
  // What these do for other threads shows in the threads they wake.
  static constexpr Handler kSynchronising[] = {
      &Kernel::svcWaitSynchronization1, &Kernel::svcWaitSynchronizationN, &Kernel::svcSignalEvent,
      &Kernel::svcClearEvent,           &Kernel::svcArbitrateAddress,
  };
  if (entry && std::ranges::find(kSynchronising, entry->handler) != std::end(kSynchronising))
    return;
  self.deviceWoken = false;
  lastRunTick_ = clock_.now();
}

// Every kernel call costs the same virtual time, so the same calls always take the same time;
// deadlines that fall due on the way are delivered at once, so a thread they wake can take its
// core at the end of this very call (Kernel::svc).
void Kernel::chargeCall() {
  ++calls_;
  if (!clock_.realtime()) clock_.advanceTo(clock_.now() + kKernelCallTicks);
  fireDue(clock_.now());
}

// Principle of operation: the clock thread
//
// While threads run, they move virtual time themselves (chargeCall); the clock thread only
// watches that they still make kernel calls at all. A thread that holds a core and never calls
// the kernel cannot be preempted or timed on the host, and if nothing else calls the kernel
// either, time stands still for good: after `spinLimit` of wall time the run ends as a
// deadlock naming the threads that hold a core. When every thread waits, virtual time jumps to
// the next deadline; real time waits for it. Either way, when no thread has run for
// kDeadlockTicks, none waits with a time-out and nothing outside the process has events left
// to deliver, nothing can ever wake them: a deadlock.
//
// What counts as a thread having run. Devices keep firing for good (the vertical blank every
// frame), and a thread they wake, such as the GPU event thread that relays each interrupt,
// runs every frame even when every thread of the app waits for something that never comes.
// So a thread woken straight from a device deadline (a wake while fireDue fires one, whether
// on the clock thread or at the end of some kernel call) is device-woken, and its runs are no
// progress. A thread it wakes in turn through a kernel object was woken by a thread, and its
// runs count: a frame loop waiting for the GPU event thread's signal is alive. So are threads
// woken by another thread, by a time-out of their own, or started. Only the device-woken
// thread itself is held to more: while it only waits, signals and clears events and
// arbitrates, what it does shows in the threads it wakes; once it makes any other kernel call
// (an IPC request, debug output, memory, a thread, the tick) it does work the kernel cannot
// see the end of, and that counts as progress (noteWork). An app thread that waits on a
// device's event itself, the input event say, and does something with each one is therefore
// alive; one that only waits again is not.
void Kernel::clockMain() {
  std::unique_lock lk(lock_);
  lastCallWall_ = std::chrono::steady_clock::now();
  while (!stopping_) {
    watchRuns();
    if (ended_) {
      clockCv_.wait(lk);
      continue;
    }
    if (spunTooLong()) {
      std::ostringstream why;
      why << "deadlock: no kernel call for " << config_.spinLimit.count()
          << " ms of wall time while threads hold a core, so nothing can move time:";
      for (const auto& t : process_->threads) {
        if (t->state == KThread::State::Running) why << " thread " << t->id;
      }
      why << " runs without calling the kernel";
      traceLine("note deadlock: threads hold a core without calling the kernel");
      endRunLocked(kDeadlock, deadlockReport(why.str()));
      continue;
    }
    if (clock_.realtime()) {
      stepRealtime(lk);
    } else {
      stepVirtual(lk);
    }
  }
}

void Kernel::watchRuns() {
  if (sched_.runCount() != seenRuns_) {
    seenRuns_ = sched_.runCount();
    lastRunTick_ = clock_.now();
  }
}

bool Kernel::spunTooLong() {
  const auto now = std::chrono::steady_clock::now();
  if (calls_ != seenCalls_ || sched_.allIdle()) {
    seenCalls_ = calls_;
    lastCallWall_ = now;
    return false;
  }
  return now - lastCallWall_ >= config_.spinLimit;
}

void Kernel::stepVirtual(std::unique_lock<KernelLock>& lk) {
  if (!sched_.allIdle()) {
    // Running threads move time by their calls; look again soon to see that they do.
    clockCv_.wait_for(lk, config_.spinLimit / 10);
    return;
  }
  const auto next = clock_.nextDeadline();
  const uint64_t limit = lastRunTick_ + kDeadlockTicks;
  const bool canWake = clock_.hasThreadTimeouts() || externalEventsPending();
  if (!next || (!canWake && *next > limit)) {
    clock_.advanceTo(limit);
    traceLine("note deadlock");
    endRunLocked(
        kDeadlock,
        deadlockReport("deadlock: no thread has run for 10 seconds and none can be woken"));
    return;
  }
  clock_.advanceTo(*next);
  fireDue(*next);
}

void Kernel::stepRealtime(std::unique_lock<KernelLock>& lk) {
  const uint64_t now = clock_.now();
  const auto next = clock_.nextDeadline();
  const bool idle = sched_.allIdle();
  const uint64_t limit = lastRunTick_ + kDeadlockTicks;
  if (idle && !clock_.hasThreadTimeouts() && !externalEventsPending() && now >= limit) {
    traceLine("note deadlock");
    endRunLocked(
        kDeadlock,
        deadlockReport("deadlock: no thread has run for 10 seconds and none can be woken"));
    return;
  }
  if (next && now >= *next) {
    fireDue(now);
    return;
  }
  auto wake = std::chrono::steady_clock::time_point::max();
  if (next) wake = clock_.hostTimeOf(*next);
  if (idle && !clock_.hasThreadTimeouts() && !externalEventsPending()) {
    wake = std::min(wake, clock_.hostTimeOf(limit));
  }
  if (!idle) wake = std::min(wake, std::chrono::steady_clock::now() + config_.spinLimit / 10);
  clockCv_.wait_until(lk, wake);
}

bool Kernel::externalEventsPending() const {
  return config_.eventsPending && config_.eventsPending();
}

std::string Kernel::deadlockReport(const std::string& why) const {
  std::ostringstream s;
  s << why;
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
      s << (state == State::Dead      ? "ended"
            : state == State::Running ? "holds its core"
                                      : "ready, waits for its core");
      break;
    case Wait::Kind::Arbiter:
      s << "waits on the arbiter for address 0x" << std::hex << wait.address;
      break;
    case Wait::Kind::Sleep:
      s << "sleeps";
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
