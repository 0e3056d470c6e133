/*
 * Builds the simulated process's memory, starts and ends its run, and carries each kernel call
 * from entry to trace. A thread enters through runThread, waits there for its token, and then
 * calls svc, which takes the kernel lock, looks up the handler, logs the result and may yield the
 * core. Ending a run goes through endRunLocked, which marks threads killed and wakes those that do
 * not hold a core; the others find the mark at their next call. Helpers that take no lock
 * themselves expect the caller to hold it once the run has started.
 */
#include "sim/kernel/kernel_call.h"

#include <pthread.h>

#include <algorithm>
#include <cinttypes>
#include <sstream>

#include "sim/kernel/address_map.h"
#include "sim/kernel/event.h"
#include "sim/kernel/host_mapping.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/session.h"
#include "sim/kernel/trace_text.h"

namespace quill::sim {

namespace {

// Set per host thread by runThread, or through setCurrent when one host thread runs several
// simulated ones. svc and preemptionPoint use it without a null check, so it must be set before
// either is called.
thread_local KThread* tCurrent = nullptr;

// The one call whose r0 is not a Result: it holds the tick's low word.
constexpr uint32_t kSvcGetSystemTick = 0x28;

}  // namespace

// Returns null for a number not in the table, which svc answers with kNotImplemented.
const Kernel::SvcEntry* Kernel::findSvc(uint32_t number) {
  // The last two columns do more than shape the trace: when a call fails, svc clears the output
  // registers after r0, and an output count of 0 means r0 holds no result to name or to judge.
  static const SvcEntry kTable[] = {
      {0x01, "ControlMemory", &Kernel::svcControlMemory, 5, 2},
      {0x02, "QueryMemory", &Kernel::svcQueryMemory, 3, 6},
      {0x03, "ExitProcess", &Kernel::svcExitProcess, 0, 0},
      {0x08, "CreateThread", &Kernel::svcCreateThread, 5, 2},
      {0x09, "ExitThread", &Kernel::svcExitThread, 0, 0},
      {0x0A, "SleepThread", &Kernel::svcSleepThread, 2, 0},
      {0x0B, "GetThreadPriority", &Kernel::svcGetThreadPriority, 2, 2},
      {0x0C, "SetThreadPriority", &Kernel::svcSetThreadPriority, 2, 1},
      {0x13, "CreateMutex", &Kernel::svcCreateMutex, 2, 2},
      {0x14, "ReleaseMutex", &Kernel::svcReleaseMutex, 1, 1},
      {0x15, "CreateSemaphore", &Kernel::svcCreateSemaphore, 3, 2},
      {0x16, "ReleaseSemaphore", &Kernel::svcReleaseSemaphore, 3, 2},
      {0x17, "CreateEvent", &Kernel::svcCreateEvent, 2, 2},
      {0x18, "SignalEvent", &Kernel::svcSignalEvent, 1, 1},
      {0x19, "ClearEvent", &Kernel::svcClearEvent, 1, 1},
      {0x1A, "CreateTimer", &Kernel::svcCreateTimer, 2, 2},
      {0x1B, "SetTimer", &Kernel::svcSetTimer, 5, 1},
      {0x1C, "CancelTimer", &Kernel::svcCancelTimer, 1, 1},
      {0x1D, "ClearTimer", &Kernel::svcClearTimer, 1, 1},
      {0x1F, "MapMemoryBlock", &Kernel::svcMapMemoryBlock, 4, 1},
      {0x20, "UnmapMemoryBlock", &Kernel::svcUnmapMemoryBlock, 2, 1},
      {0x21, "CreateAddressArbiter", &Kernel::svcCreateAddressArbiter, 0, 2},
      {0x22, "ArbitrateAddress", &Kernel::svcArbitrateAddress, 6, 1},
      {0x23, "CloseHandle", &Kernel::svcCloseHandle, 1, 1},
      {0x24, "WaitSynchronization1", &Kernel::svcWaitSynchronization1, 4, 1},
      {0x25, "WaitSynchronizationN", &Kernel::svcWaitSynchronizationN, 5, 2},
      {0x27, "DuplicateHandle", &Kernel::svcDuplicateHandle, 2, 2},
      {0x28, "GetSystemTick", &Kernel::svcGetSystemTick, 0, 2},
      {0x2A, "GetSystemInfo", &Kernel::svcGetSystemInfo, 3, 3},
      {0x2D, "ConnectToPort", &Kernel::svcConnectToPort, 2, 2},
      {0x32, "SendSyncRequest", &Kernel::svcSendSyncRequest, 1, 1},
      {0x35, "GetProcessId", &Kernel::svcGetProcessId, 2, 2},
      {0x37, "GetThreadId", &Kernel::svcGetThreadId, 2, 2},
      {0x3C, "Break", &Kernel::svcBreak, 3, 0},
      {0x3D, "OutputDebugString", &Kernel::svcOutputDebugString, 2, 1},
  };
  for (const SvcEntry& e : kTable) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

Kernel::Kernel(const KernelConfig& config, std::unique_ptr<ThreadBackend> backend)
    : config_(config),
      backend_(std::move(backend)),
      clock_(config.realtime),
      sched_(lock_),
      trace_(config.trace) {
  // The reservation comes first because commits replace parts of it.
  host::reserve(addr::kReservedBase, addr::kReservedEnd - addr::kReservedBase);
  process_ = std::make_shared<KProcess>(1, config.regions, config.imageBytes);

  GuestMemory& guest = process_->memory.guest();
  // Set ahead of the commits below so that the observer hears of them.
  guest.setObserver(backend_->mappingObserver());
  pages_ = std::make_unique<SystemPages>(config.regions, guest);
  guest.commit(addr::kVramBase, addr::kVramSize, kPermRead | kPermWrite, "VRAM");
  guest.commit(addr::kTlsBase, size_t{addr::kTlsSlots} * addr::kTlsSlotSize, kPermRead | kPermWrite,
               "thread local storage");
  guest.commit(addr::kLoaderPage, addr::kLoaderPageSize, kPermRead | kPermWrite, "loader");
  refreshDateTime();
}

Kernel::~Kernel() {
  shutdown();
  // The process's memory goes back to the reservation before the reservation goes, even when
  // something that outlives the kernel (a service) still holds the process.
  process_->memory.guest().unmapAll();
  // The observer came from backend_, which dies with the kernel, so a process that lives on must
  // not keep the pointer. It is dropped after unmapAll, so the observer still hears of that.
  process_->memory.guest().setObserver(nullptr);
  process_.reset();
  pages_.reset();
  trace_.finish();
  host::unreserve(addr::kReservedBase, addr::kReservedEnd - addr::kReservedBase);
}

KThread* Kernel::current() {
  return tCurrent;
}

void Kernel::setCurrent(KThread* t) {
  tCurrent = t;
}

// Only records the thread; start() launches what is in the process's thread list and makes it
// ready.
std::shared_ptr<KThread> Kernel::createMainThread(uintptr_t entry, uintptr_t arg,
                                                  int32_t priority) {
  std::lock_guard lk(lock_);
  auto t = std::make_shared<KThread>(nextThreadId_++, priority, 0);
  t->entry = entry;
  t->arg = arg;
  t->tls = process_->takeTlsPage();
  process_->threads.push_back(t);
  return t;
}

uint32_t Kernel::createHandOverHandle(const std::string& name) {
  std::lock_guard lk(lock_);
  std::shared_ptr<KObject> object;
  if (auto service = serviceNamed(name)) {
    object = std::make_shared<KSession>(std::move(service));
  } else {
    object = std::make_shared<KEvent>(ResetType::Sticky);
  }
  // The handle is noted in handedOver_ so that reportLeakedHandles does not blame the app for
  // leaving it open.
  const uint32_t handle = process_->handles.add(std::move(object));
  handedOver_.push_back(handle);
  return handle;
}

std::vector<std::string> Kernel::reportLeakedHandles() {
  std::lock_guard lk(lock_);
  std::vector<std::string> leaks;
  for (uint32_t handle : process_->handles.open()) {
    if (std::find(handedOver_.begin(), handedOver_.end(), handle) != handedOver_.end()) continue;
    const char* kind = objectKindName(process_->handles.get(handle)->kind());
    leaks.push_back(formatted("0x%08x (%s)", handle, kind));
    traceLine("note leak: handle " + leaks.back() + " is still open at the end of the run");
  }
  return leaks;
}

void Kernel::start() {
  std::unique_lock lk(lock_);
  // The clock must run before the timeout is added, as that deadline is counted from now().
  clock_.startNow();
  if (config_.timeoutSeconds) {
    const auto ns = static_cast<uint64_t>(*config_.timeoutSeconds * 1e9);
    // As a device deadline, the timeout keeps time moving but does not count as something a thread
    // waits for, so it does not hide a deadlock.
    clock_.add(clock_.now() + nsToTicks(ns), Clock::Kind::Device, [this] { endTimedOut(); });
  }
  for (const auto& t : process_->threads) {
    // The host side may start at once, but runs no guest code until it gets its token, so
    // launching before makeReady is in order. A failed launch ends the run and leaves the clock
    // thread unstarted.
    if (!backend_->launch(*this, t)) {
      endRunLocked(kBreak, "simulator: cannot start the main thread");
      return;
    }
    sched_.makeReady(t.get());
  }
  if (!backend_->drivesTime()) clockThread_ = std::thread([this] { clockMain(); });
}

RunEnd Kernel::waitForEnd() {
  std::unique_lock lk(lock_);
  // The predicate makes this return at once when the run ended before the wait began.
  endCv_.wait(lk, [&] { return ended_; });
  return end_;
}

void Kernel::endRun(int status, const std::string& message) {
  std::lock_guard lk(lock_);
  endRunLocked(status, message);
}

// A thread with priority 48 on core 0 is reported as "crash: th=1 (core 0, priority 0x30): "
// followed by what happened.
std::string crashReport(const KThread& t, const std::string& what) {
  return formatted("crash: th=%u (core %d, priority 0x%x): ", t.id, t.core,
                   static_cast<unsigned>(t.priority)) +
         what;
}

std::string Kernel::raisedReport(const KThread& t, int signal, const std::string& name,
                                 uintptr_t caller) const {
  std::string what = "the app raised signal " + std::to_string(signal) + " (" + name + ")";
  // An unknown caller leaves out the address, and an address that describeCode cannot name leaves
  // out the "in" part.
  if (caller != 0) {
    what += formatted(", at 0x%08" PRIxPTR, caller);
    const std::string code = describeCode(caller);
    if (!code.empty()) what += " in " + code;
  }
  return crashReport(t, what);
}

void Kernel::crashed(const KThread& t, const std::string& report) {
  std::lock_guard lk(lock_);
  // Traced even if the run has already ended, in which case endRunLocked ignores the report and
  // the earlier message stands.
  traceLine("th=" + std::to_string(t.id) + " note " + report);
  endRunLocked(kBreak, report);
}

// Needs the kernel lock. The first status and message stay; later calls change nothing.
void Kernel::endRunLocked(int status, const std::string& message) {
  if (ended_) return;
  ended_ = true;
  end_ = {status, message};
  for (const auto& t : process_->threads) {
    // Skipping threads already killed also keeps a token from being released twice.
    if (t->state == KThread::State::Dead || t->killed) continue;
    t->killed = true;
    if (t->state == KThread::State::Waiting) endWait(t.get());
    // A thread without a core sleeps on its token, so it is taken out of the scheduler and given
    // one to wake up and leave. A running thread already has its token and sees killed at its next
    // kernel call or preemption point.
    if (t->state != KThread::State::Running) {
      sched_.forget(t.get());
      t->token.release();
    }
  }
  endCv_.notify_all();
  clockCv_.notify_all();
}

void Kernel::shutdown() {
  {
    std::unique_lock lk(lock_);
    endRunLocked(kEnded, "simulator shut down");
    stopping_ = true;
    clockCv_.notify_all();
  }
  // Joined with the lock released, because threads on their way out take it in runThread.
  if (clockThread_.joinable()) clockThread_.join();
  backend_->joinAll();
}

void Kernel::runThread(KThread& t, const std::function<void()>& body) {
  tCurrent = &t;
  clockid_t cpuClock;
  // The thread's CPU clock is recorded only where native app code stands for console time. If the
  // host cannot supply it, t.cpuClock stays as it was.
  if (backend_->spinsTakeTime() && pthread_getcpuclockid(pthread_self(), &cpuClock) == 0) {
    std::lock_guard lk(lock_);
    t.cpuClock = cpuClock;
  }
  // Returns when the scheduler hands over the core, or when endRunLocked releases the token to let
  // a killed thread leave. That is why killed is checked before the body runs.
  t.token.acquire();
  bool run;
  {
    std::lock_guard lk(lock_);
    run = !t.killed;
  }
  if (run) body();
  {
    std::lock_guard lk(lock_);
    // The thread may already have been ended while the body ran, and must not be retired twice.
    if (t.state != KThread::State::Dead) endThread(t);
  }
  tCurrent = nullptr;
}

// Runs one kernel call on the calling thread. The handler gets the lock along with the registers,
// since a call that waits has to let go of it. ExitThread tells the backend to leave guest code
// for good.
SvcOutcome Kernel::svc(uint32_t number, Registers& regs) {
  KThread* self = tCurrent;
  std::unique_lock lk(lock_);
  if (self->killed) return SvcOutcome::ExitThread;
  if (auto refused = refuseWideRegisters(*self, number, regs)) return *refused;
  chargeCall();
  const SvcEntry* entry = findSvc(number);
  if (self->deviceWoken) noteWork(*self, entry);
  // The flag is read again instead of using an else, so if noteWork cleared it, this call counts
  // as progress too.
  if (!self->deviceWoken) ++progressCalls_;
  // Handlers write results over their arguments, so the trace and the failure report need this
  // copy of the inputs.
  const Registers in = regs;
  SvcOutcome outcome = SvcOutcome::Continue;
  if (!entry) {
    // An unknown call does not end the run: the app gets an error and goes on.
    regs.setResult(rc::kNotImplemented);
    std::ostringstream s;
    s << "th=" << self->id << " svc unknown kernel call 0x" << std::hex << number;
    traceLine(s.str());
  } else {
    Call c{regs, *self, lk};
    outcome = (this->*entry->handler)(c);
    // A failed call hands out nothing: its output registers read 0, not leftover inputs.
    if (regs.sword(0) < 0 && entry->number != kSvcGetSystemTick) {
      // Starts at 1 to keep the error in r0: a failed QueryMemory, with 6 outputs, has r1 to r5
      // cleared.
      for (int i = 1; i < entry->outputs; ++i) regs.r[i] = 0;
    }
    log(*self, *entry, in, regs);
    if (onlyFails(*self, *entry, in, regs)) outcome = SvcOutcome::ExitThread;
  }
  ++self->calls;
  if (outcome == SvcOutcome::Continue && !self->killed) yieldIfOutranked(*self, lk);
  // Checked again because the run may have ended during the handler or while the lock was released
  // in yieldIfOutranked.
  return self->killed ? SvcOutcome::ExitThread : outcome;
}

SvcOutcome Kernel::preemptionPoint() {
  KThread* self = tCurrent;
  std::unique_lock lk(lock_);
  if (!self->killed) yieldIfOutranked(*self, lk);
  return self->killed ? SvcOutcome::ExitThread : SvcOutcome::Continue;
}

void Kernel::yieldIfOutranked(KThread& self, std::unique_lock<KernelLock>& lk) {
  if (!sched_.preempt(&self)) return;
  // The lock must go before the wait, or the thread that now has the core could not make a kernel
  // call and hand it back. The token may also come from endRunLocked, so callers check killed
  // afterwards.
  lk.unlock();
  self.token.acquire();
  lk.lock();
}

void Kernel::registerService(std::shared_ptr<Service> service) {
  std::lock_guard lk(lock_);
  // std::move is only a cast here; the pointer is emptied inside the assignment, after name() was
  // read. A later service of the same name replaces the earlier one.
  services_[service->name()] = std::move(service);
}

void Kernel::registerPort(const std::string& name, std::shared_ptr<Service> service) {
  std::lock_guard lk(lock_);
  ports_[name] = std::move(service);
}

// Takes no lock, as createHandOverHandle calls it with the lock held.
std::shared_ptr<Service> Kernel::serviceNamed(const std::string& name) {
  auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second;
}

// Services win over ports of the same name. The pointer is borrowed: the registry keeps ownership,
// and null means neither has the name.
Service* Kernel::findService(const std::string& name) {
  if (auto s = serviceNamed(name)) return s.get();
  auto it = ports_.find(name);
  return it == ports_.end() ? nullptr : it->second.get();
}

// Ports are left out, and the names come in the map's sorted order.
std::vector<std::string> Kernel::serviceNames() const {
  std::vector<std::string> names;
  for (const auto& [name, service] : services_) names.push_back(name);
  return names;
}

void Kernel::traceLine(const std::string& line) {
  trace_.write(clock_.now(), line);
}

namespace {

std::string registerWords(const Registers& regs, int count) {
  std::string words;
  char buf[16];
  for (int i = 0; i < count; ++i) {
    // A space, eight digits and the terminator take 10 of the 16 bytes.
    std::snprintf(buf, sizeof buf, " %08" PRIx32, regs.word(i));
    words += buf;
  }
  return words;
}

}  // namespace

// "svc <Call> <in>... -> <out>... [<Result>]": a result other than success is named after the
// registers that hold it.
std::string Kernel::callText(const SvcEntry& e, const Registers& in, const Registers& out) {
  // A successful CloseHandle on handle 0x8003 reads "svc CloseHandle 00008003 -> 00000000". A
  // result without a known name adds nothing after the registers.
  std::string text = std::string("svc ") + e.name + registerWords(in, e.inputs) + " ->" +
                     registerWords(out, e.outputs);
  if (e.outputs > 0 && e.number != kSvcGetSystemTick && out.sword(0) != rc::kSuccess) {
    if (const char* name = rc::resultName(out.sword(0))) text += std::string(" ") + name;
  }
  return text;
}

void Kernel::log(const KThread& self, const SvcEntry& e, const Registers& in,
                 const Registers& out) {
  const std::string thread = "th=" + std::to_string(self.id) + " ";
  // kernelLog gets the outputs alone, without inputs, result name or time, and is filled whether
  // or not a trace is written.
  if (config_.kernelLog) {
    config_.kernelLog->push_back(thread + "svc " + e.name + " ->" + registerWords(out, e.outputs));
  }
  if (config_.trace) traceLine(thread + callText(e, in, out));
}

// A thread whose every call for a whole second of virtual time, a million calls or more, was
// refused for an invalid handle waits on nothing that can ever happen: it loops on a handle
// that was never opened (a service the system refused, say). Unless the front end still has
// events that may change that, the run can only fail, and ends as a deadlock does.
bool Kernel::onlyFails(KThread& self, const SvcEntry& e, const Registers& in,
                       const Registers& out) {
  constexpr uint64_t kHopelessTicks = kTicksPerSecond;
  // Any other result, or a call that returns none, breaks the streak.
  if (e.outputs == 0 || e.number == kSvcGetSystemTick || out.sword(0) != rc::kInvalidHandle) {
    self.failingCalls = 0;
    return false;
  }
  if (self.failingCalls++ == 0) self.failingSince = clock_.now();
  // Only elapsed time is tested; the count serves the report. Pending outside events do not reset
  // the streak, so once they run out, the next refused call can end the run.
  if (clock_.now() - self.failingSince < kHopelessTicks || externalEventsPending()) return false;
  const std::string why = "a run that can only fail: thread " + std::to_string(self.id) +
                          " has made nothing but kernel calls on invalid handles for a second, " +
                          std::to_string(self.failingCalls) + " in a row, the last " +
                          callText(e, in, out);
  traceLine("th=" + std::to_string(self.id) + " note " + why);
  endRunLocked(kDeadlock, deadlockReport(why));
  return true;
}

// Continue means the thread goes on and sees the error in r0, as opposed to being stopped.
SvcOutcome Kernel::fail(Call& c, rc::Result result) {
  c.regs.setResult(result);
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::badAddress(Call& c, uintptr_t addr, size_t len, const char* what,
                              uint32_t need) {
  const GuestMemory& memory = process_->memory.guest();
  const char* why = "is outside the process's memory";
  // Asking with no permission first separates memory that is missing from memory that is there but
  // protected. A write to a readable range then gets the read-only wording.
  if (memory.accessible({addr}, len, 0)) {
    why = (need & kPermWrite) && memory.accessible({addr}, len, kPermRead)
              ? "is read-only process memory, handed over to be written"
              : "is process memory the process may not use this way";
  }
  std::ostringstream s;
  s << "th=" << c.self.id << " bad address: " << what << " 0x" << std::hex << addr << "+0x" << len
    << " " << why;
  traceLine(s.str());
  // Ending the run marks this thread killed too, so svc turns the Continue below into ExitThread.
  // With endOnBadAddress off, the app just receives kInvalidPointer.
  if (config_.endOnBadAddress) endRunLocked(kBadAddress, s.str());
  return fail(c, rc::kInvalidPointer);
}

}  // namespace quill::sim
