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
// Threads that hold a core without calling the kernel: how often the clock thread looks, and
// how much CPU time one must spend in app code before virtual time follows it.
constexpr auto kSpinLook = std::chrono::milliseconds(5);
// Long enough that no frame's work, even under a sanitizer, looks like a spin.
constexpr uint64_t kSpinSliceNs = 50'000'000;

uint64_t cpuTimeNs(const KThread& t) {
  timespec ts{};
  if (!t.cpuClock || clock_gettime(*t.cpuClock, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

void Kernel::refreshDateTime() {
  const uint64_t tick = clock_.now();
  pages_->setDateTime(config_.startDateMs + ticksToNs(tick) / 1000000, tick);
  dateTimer_ =
      clock_.add(tick + kDateRefreshTicks, Clock::Kind::Device, [this] { refreshDateTime(); });
}

uint64_t Kernel::atTickLocked(uint64_t tick, std::function<void()> fire) {
  const uint64_t id = clock_.add(tick, Clock::Kind::Device, std::move(fire));
  deadlineAdded();
  return id;
}

void Kernel::deadlineAdded() {
  if (clock_.realtime()) clockCv_.notify_all();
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
  if (!clock_.realtime()) clock_.advanceTo(clock_.now() + kKernelCallTicks);
  fireDue(clock_.now());
}

// Principle of operation: the clock thread
//
// While threads run, they move virtual time themselves (chargeCall), so the same calls always
// give the same times. The clock thread watches the rest:
//
// Threads that run app code without calling the kernel (a computation, or a spin on the other
// core) cannot be preempted or timed on the host, yet on the console time passes for them. So
// when no kernel call that counts as progress has been made since the clock thread last
// looked, and a thread holding a core has spent kSpinSliceNs of CPU time in app code since its
// own last call, virtual time moves on by that CPU time, and the deadlines due fire: a
// time-out falls due although the only running thread spins. CPU time, not wall time, so a
// host thread that the host merely did not schedule moves nothing, and a run whose threads
// call the kernel more often than that is exactly as repeatable as one without spins. Native
// code cannot be looked into, so a thread that holds its core never ends the run here, however
// long it computes: a long computation and an endless spin look the same from outside, and the
// wall clock tells them apart no better (the user bounds such a run with --timeout).
//
// When every thread waits, virtual time jumps to the next deadline; real time waits for it.
// The jump is made by the thread whose wait left every core idle, before it sleeps (block): the
// clock thread, woken for it, would only wake the next thread in turn, one more hand-off between
// host threads each frame.
// A device deadline that wakes nobody (a vertical blank while the app sleeps) would come round
// for good: once one has fired while every thread waits and woke none, the devices are asked
// to skip ahead to just before the next time-out, script event or deadlock limit
// (quiet_device.h), so a sleep of any length ends at once. Either way, when no thread has run
// for kDeadlockTicks, none waits with a time-out and nothing outside the process has events
// left to deliver, nothing can ever wake them: a deadlock.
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
  while (!stopping_) {
    watchRuns();
    if (ended_) {
      clockCv_.wait(lk);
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

void Kernel::endHeldWithoutProgress(const char* timeKind) {
  std::ostringstream why;
  why << "deadlock: no kernel call for " << config_.spinLimit.count() << " ms of " << timeKind
      << " time while threads hold a core, and nothing else can wake a thread:";
  for (const auto& t : process_->threads) {
    if (t->state == KThread::State::Running) why << " thread " << t->id;
  }
  why << " runs without calling the kernel, round the same registers and memory";
  traceLine("note deadlock: threads hold a core without calling the kernel");
  endRunLocked(kDeadlock, deadlockReport(why.str()));
}

// The user's bound: a deadline of its own, set at the start, so it falls due at the same
// instruction on every run with virtual time.
void Kernel::endTimedOut() {
  char why[128];
  std::snprintf(why, sizeof why, "timed out: the run reached --timeout %g (seconds of %s time)",
                *config_.timeoutSeconds, clock_.realtime() ? "real" : "virtual");
  traceLine("note timed out");
  endRunLocked(kTimedOut, deadlockReport(why));
}

void Kernel::passSpinTime() {
  const bool called = progressCalls_ != spinCalls_;
  spinCalls_ = progressCalls_;
  uint64_t spun = 0;
  for (const auto& t : process_->threads) {
    if (t->state != KThread::State::Running) continue;
    const uint64_t cpu = cpuTimeNs(*t);
    if (called || t->calls != t->spinSeenCalls) {
      t->spinSeenCalls = t->calls;
      t->spinCpuBaseNs = cpu;
    } else {
      spun = std::max(spun, cpu - t->spinCpuBaseNs);
    }
  }
  if (spun < kSpinSliceNs) return;
  for (const auto& t : process_->threads) {
    if (t->state == KThread::State::Running) t->spinCpuBaseNs = cpuTimeNs(*t);
  }
  clock_.advanceTo(clock_.now() + nsToTicks(spun));
  fireDue(clock_.now());
}

// The devices move past their deadlines up to `target` (or the first thing one of them must
// deliver) when every one of them is quiet; the date, which wakes nobody, follows.
void Kernel::jumpQuietDevices(uint64_t target) {
  for (const QuietDevice* device : quietDevices_) {
    if (!device->quiet()) return;
    target = std::min(target, device->mustRunAt());
  }
  if (target == UINT64_MAX) return;  // nothing bounds the jump: leave the deadlines to come
  bool skipped = quietDevices_.empty();
  for (QuietDevice* device : quietDevices_) skipped = device->skipBefore(target) || skipped;
  // The date is worked out from the tick: one refresh just before the end of the jump is
  // exact.
  const auto refresh = clock_.deadlineOf(dateTimer_);
  if (skipped && refresh && *refresh + kDateRefreshTicks < target) {
    clock_.cancel(dateTimer_);
    dateTimer_ =
        clock_.add(target - kDateRefreshTicks, Clock::Kind::Device, [this] { refreshDateTime(); });
  }
}

void Kernel::stepVirtual(std::unique_lock<KernelLock>& lk) {
  if (!sched_.allIdle()) {
    // Running threads move time by their calls; look again soon to see that they do.
    passSpinTime();
    clockCv_.wait_for(lk, kSpinLook);
    return;
  }
  stepIdle();
}

void Kernel::stepIdle() {
  const uint64_t limit = lastRunTick_ + kDeadlockTicks;
  const bool canWake = clock_.hasThreadTimeouts() || externalEventsPending();
  jumpQuietDevices(canWake ? clock_.nextThreadTimeout().value_or(UINT64_MAX) : limit);
  const auto next = clock_.nextDeadline();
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

void Kernel::stepWhileIdle() {
  if (clock_.realtime() || backend_->drivesTime()) {
    clockCv_.notify_all();
    return;
  }
  while (!ended_ && sched_.allIdle()) {
    watchRuns();
    stepIdle();
  }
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
    case ObjectKind::Mutex:
      return "mutex";
    case ObjectKind::Semaphore:
      return "semaphore";
    case ObjectKind::Timer:
      return "timer";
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
