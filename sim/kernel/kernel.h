// The simulated kernel: one process, its threads on two cores, time, and every kernel call.
//
// All kernel state is guarded by one lock. A kernel call runs on the calling simulated
// thread: it takes the lock, does its work, and either returns or, to wait, gives its core to
// the next ready thread and sleeps until the scheduler hands the core back (scheduler.h).
// A separate clock thread moves time and fires deadlines (clock.h), unless the backend that
// runs the threads drives time itself (kernel_driven_time.cpp).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/kernel/clock.h"
#include "sim/kernel/event.h"
#include "sim/kernel/kernel_lock.h"
#include "sim/kernel/process.h"
#include "sim/kernel/quiet_device.h"
#include "sim/kernel/registers.h"
#include "sim/kernel/result_codes.h"
#include "sim/kernel/scheduler.h"
#include "sim/kernel/system_pages.h"
#include "sim/kernel/trace_writer.h"
#include "sim/services/service.h"

namespace quill::sim {

class Kernel;
class KEvent;
class KTimer;

// Runs simulated threads on the host: natively (host build) or on the ARM runner's machine.
class ThreadBackend {
 public:
  virtual ~ThreadBackend() = default;
  // Starts the host side of `t`. It must wait for the thread's token before it runs guest
  // code and then call Kernel::runThread.
  virtual bool launch(Kernel& kernel, const std::shared_ptr<KThread>& t) = 0;
  // Waits for the host side of every launched thread to finish.
  virtual void joinAll() = 0;
  // Whether `entry` is code a new thread may start at.
  virtual bool validEntry(const GuestMemory& memory, uintptr_t entry) const = 0;
  // Whether the CPU time a host thread spends in app code between kernel calls stands for
  // the console's time (kernel_clock.cpp): true when app code runs natively.
  virtual bool spinsTakeTime() const { return true; }
  // A digest of what the threads holding a core can change: their registers and the memory the
  // process can write (what only the system writes, the date or the input's shared memory,
  // changes on its own schedule and is left out); nothing when the backend cannot take one
  // (app code running natively). Called with the kernel lock held.
  virtual std::optional<uint64_t> heldStateDigest() { return std::nullopt; }
  // Told of every change of the process's mappings, from before the first one (null: nobody).
  virtual MappingObserver* mappingObserver() { return nullptr; }
  // Whether the backend moves time itself, through the kernel's driven time (it counts what
  // its threads execute), in place of the clock thread.
  virtual bool drivesTime() const { return false; }
};

struct KernelConfig {
  RegionSizes regions;
  uint32_t imageBytes = 0;
  bool realtime = false;
  bool endOnBadAddress = true;
  uint64_t startDateMs = 0;  // date/time at tick 0, milliseconds since 1900
  FILE* trace = nullptr;
  std::vector<std::string>* kernelLog = nullptr;
  std::vector<std::string>* debugOutput = nullptr;
  FILE* debugStream = stderr;
  // Where the backend drives time: a run in which threads hold a core but none has made a
  // kernel call for this long of the clock's time is watched for a state that comes back, which
  // ends it as a deadlock naming the threads (kernel_driven_time.cpp).
  std::chrono::milliseconds spinLimit{10000};
  // The user's bound on the run in seconds of the clock's time (virtual or real): still running
  // then, it ends with kTimedOut.
  std::optional<double> timeoutSeconds;
  // Whether something outside the process still has events to deliver (the front end's
  // script): while it says so, threads that wait for them are not deadlocked. Called with the
  // kernel lock held.
  std::function<bool()> eventsPending;
  // Names the app's code at an address for reports: "function (file:line)", or "" when
  // unknown.
  std::function<std::string(uintptr_t)> describeCode;
};

// "crash: th=1 (core 0, priority 0x30): <what>", how every crash report begins.
std::string crashReport(const KThread& t, const std::string& what);

struct RunEnd {
  int status = 0;
  std::string message;
};

class Kernel {
 public:
  Kernel(const KernelConfig& config, std::unique_ptr<ThreadBackend> backend);
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // --- Set-up, before start() ---
  KProcess& process() { return *process_; }
  std::shared_ptr<KThread> createMainThread(uintptr_t entry, uintptr_t arg, int32_t priority);
  // A handle for the loader to hand over under `name`: a session to the service of that name,
  // as the console's loader passes on its own sessions, or an event when there is none.
  uint32_t createHandOverHandle(const std::string& name);

  // --- The run ---
  void start();
  RunEnd waitForEnd();
  // Ends the run (first call wins) and stops every thread.
  void endRun(int status, const std::string& message);
  // Ends the run because thread `t` crashed in app code: the report goes into the trace, which
  // is flushed, and becomes the run's message (status 2, as for svcBreak).
  void crashed(const KThread& t, const std::string& report);
  // The report of a signal the app raised itself that nothing handles (abort, a failed
  // assert, raise): "crash: th=1 (...): the app raised signal 6 (SIGABRT), at 0x... in main
  // (app.c:12)", where `caller` is the call that raised it (0: unknown).
  std::string raisedReport(const KThread& t, int signal, const std::string& name,
                           uintptr_t caller) const;
  // The app's code at `address` for reports, "function (file:line)", or "" when unknown.
  std::string describeCode(uintptr_t address) const {
    return config_.describeCode ? config_.describeCode(address) : "";
  }
  // Kills what is left and joins every host thread; the kernel can then be destroyed.
  void shutdown();
  // After the end: the handles the process opened itself and never closed (the loader's are
  // not counted), one trace line each, as "0x<handle> (<kind>)".
  std::vector<std::string> reportLeakedHandles();

  // --- Called on simulated threads ---
  SvcOutcome svc(uint32_t number, Registers& regs);
  // Between kernel calls (the ARM runner, at an instruction boundary): a thread readied on the
  // caller's core with a higher priority takes the core now, as at the end of a kernel call.
  // readyCount() changes whenever one might have been readied.
  SvcOutcome preemptionPoint();
  uint64_t readyCount() const { return sched_.readyCount(); }
  // Whether no thread holds a core; kernel lock held.
  bool allIdleLocked() const { return sched_.allIdle(); }
  // The host side of a thread, called by the backend on the thread's host thread: waits
  // until the thread first holds its core, runs `body` (the guest code, which returns once
  // the thread ended or left), and then retires the thread.
  void runThread(KThread& t, const std::function<void()>& body);
  static KThread* current();
  // A backend that runs several simulated threads on one host thread says which one runs now.
  static void setCurrent(KThread* t);

  // --- Driven time (kernel_driven_time.cpp): a backend that drivesTime() runs every thread
  // itself, counts what each core executes and moves time through these, from one host thread.
  struct CoreState {
    KThread* running = nullptr;  // the thread that holds the core; null when the core is idle
    bool outranked = false;      // a ready thread of higher priority waits for the core
    std::optional<uint64_t> nextDeadline;
    bool ended = false;  // the run is over
  };
  CoreState coreState(int core);
  // With virtual time, what the kernel does from now on (a kernel call of a core's thread)
  // sees `tick`, that core's time, as the current time.
  void driveClock(uint64_t tick);
  uint64_t currentTick();
  // Every core ran up to `tick`: with virtual time the clock shows it, deadlines due by then
  // fall due, and a run whose threads hold their cores without progress ends. False when the
  // run is over.
  bool endSpan(uint64_t tick);
  // No core has a thread to run: time moves to the next deadline (virtual time) or waits for
  // it (real time), or the run ends as a deadlock. False when the run is over.
  bool idle();

  // --- Services (set up before start) ---
  void registerService(std::shared_ptr<Service> service);
  // A named port ("srv:") that svcConnectToPort opens sessions to.
  void registerPort(const std::string& name, std::shared_ptr<Service> service);
  Service* findService(const std::string& name);
  // The names of the services reached through the service manager.
  std::vector<std::string> serviceNames() const;
  std::shared_ptr<Service> serviceNamed(const std::string& name);

  // A trace line from code that already holds the kernel lock (services, devices).
  void traceLocked(const std::string& line) { traceLine(line); }
  // Runs `action` with the kernel lock held: the console's buttons and lid, pressed from
  // outside any kernel call (a test, a front end).
  template <typename F>
  decltype(auto) withLock(F&& action) {
    std::lock_guard lk(lock_);
    return action();
  }

  // --- Devices (sim/hw): with the kernel lock held, or before start() ---
  // The current time in ticks.
  uint64_t nowLocked() const { return clock_.now(); }
  // Runs `fire` (with the kernel lock held) once time reaches `tick`. A device deadline does
  // not count as something a thread waits for: it keeps time moving, but threads that only a
  // device deadline could wake, and do not, are still deadlocked. A thread it does wake is no
  // progress by itself (kernel_clock.cpp). Returns the deadline's id, for cancelTickLocked.
  uint64_t atTickLocked(uint64_t tick, std::function<void()> fire);
  void cancelTickLocked(uint64_t id) { clock_.cancel(id); }
  // A device the idle jump may move past its deadlines (quiet_device.h); before start(). It
  // must last until shutdown().
  void addQuietDevice(QuietDevice* device) { quietDevices_.push_back(device); }
  // Signals `event` as svcSignalEvent does, waking its waiters.
  void signalEventLocked(KEvent& event);
  // The shared page's device fields (the sliders, the Wi-Fi signal) are written here.
  SystemPages& systemPages() { return *pages_; }
  // Ends the run as endRun does (first call wins): a device, or the front end's timeline at a
  // vertical blank, that cannot go on.
  void endRunLocked(int status, const std::string& message);

  // An address the host runtime could not put into a 32-bit IPC word (wide_address.cpp): ends
  // the run as any address outside the process does. True when the calling thread must stop.
  bool refuseWideAddress(uintptr_t address, const std::string& what);

 private:
  struct Call;
  using Handler = SvcOutcome (Kernel::*)(Call&);
  struct SvcEntry {
    uint32_t number;
    const char* name;
    Handler handler;
    int inputs;   // registers worth tracing on the way in
    int outputs;  // and on the way out
  };
  static const SvcEntry* findSvc(uint32_t number);

  // Kernel calls, one per console call (svc_*.cpp).
  SvcOutcome svcControlMemory(Call& c);
  SvcOutcome svcExitProcess(Call& c);
  SvcOutcome svcCreateThread(Call& c);
  SvcOutcome svcExitThread(Call& c);
  SvcOutcome svcSleepThread(Call& c);
  SvcOutcome svcCreateEvent(Call& c);
  SvcOutcome svcSignalEvent(Call& c);
  SvcOutcome svcClearEvent(Call& c);
  SvcOutcome svcCreateAddressArbiter(Call& c);
  SvcOutcome svcArbitrateAddress(Call& c);
  SvcOutcome svcCloseHandle(Call& c);
  SvcOutcome svcWaitSynchronization1(Call& c);
  SvcOutcome svcWaitSynchronizationN(Call& c);
  SvcOutcome svcDuplicateHandle(Call& c);
  SvcOutcome svcGetSystemTick(Call& c);
  SvcOutcome svcGetSystemInfo(Call& c);
  SvcOutcome svcBreak(Call& c);
  SvcOutcome svcConnectToPort(Call& c);
  SvcOutcome svcSendSyncRequest(Call& c);
  SvcOutcome svcMapMemoryBlock(Call& c);
  SvcOutcome svcUnmapMemoryBlock(Call& c);
  SvcOutcome svcQueryMemory(Call& c);
  SvcOutcome svcCreateMutex(Call& c);
  SvcOutcome svcReleaseMutex(Call& c);
  SvcOutcome svcCreateSemaphore(Call& c);
  SvcOutcome svcReleaseSemaphore(Call& c);
  SvcOutcome svcCreateTimer(Call& c);
  SvcOutcome svcSetTimer(Call& c);
  SvcOutcome svcCancelTimer(Call& c);
  SvcOutcome svcClearTimer(Call& c);
  SvcOutcome svcGetThreadId(Call& c);
  SvcOutcome svcGetProcessId(Call& c);
  SvcOutcome svcGetThreadPriority(Call& c);
  SvcOutcome svcSetThreadPriority(Call& c);

  // Frees the mutexes a thread that ends still owns, handing each to its next waiter.
  void abandonMutexes(KThread& t);
  // A timer's next firing at `tick`, and taking it back (svc/timer.cpp).
  void armTimer(const std::shared_ptr<KTimer>& timer, uint64_t tick);
  void disarmTimer(KTimer& timer);

  // IPC translation (kernel_ipc.cpp).
  rc::Result decodeRequest(Call& c, const uint32_t* cmd, IpcRequest& request,
                           std::vector<uint32_t>& movedHandles);
  rc::Result encodeReply(Call& c, uint16_t command, const IpcReply& reply, uint32_t* cmd);
  void traceWords(const KThread& self, const std::string& service, const char* direction,
                  const uint32_t* words, size_t count);
  SvcOutcome svcOutputDebugString(Call& c);

  // Handles.
  std::shared_ptr<KObject> lookup(KThread& self, uint32_t handle);
  template <typename T>
  std::shared_ptr<T> lookupAs(KThread& self, uint32_t handle) {
    return objectAs<T>(lookup(self, handle));
  }
  // Adds to the handle table; false (result set) when it is full.
  bool addHandle(Call& c, std::shared_ptr<KObject> obj, int outRegister);

  // Waiting and waking (kernel_wait.cpp).
  void block(Call& c);
  void wake(KThread* t, int32_t result, int32_t index);
  void endWait(KThread* t);
  void armTimeout(KThread* t, int64_t timeoutNs);
  // Acquires what `t` waits for if it is all there; the satisfied index (-1 for wait-all).
  std::optional<int32_t> satisfy(KThread* t);
  bool trySatisfy(KThread* t);
  SvcOutcome waitOn(Call& c, std::vector<std::shared_ptr<KSyncObject>> objects, bool all,
                    int64_t timeoutNs);
  void signalled(KSyncObject& obj);
  void endThread(KThread& t);

  // Gives the core to a higher-priority thread readied on it, and waits to get it back.
  void yieldIfOutranked(KThread& self, std::unique_lock<KernelLock>& lk);

  // Errors.
  SvcOutcome fail(Call& c, rc::Result result);
  // `need` is the permission the call needed: the trace line tells memory outside the process
  // from memory the process may not use that way (read-only memory to be written).
  SvcOutcome badAddress(Call& c, uintptr_t addr, size_t len, const char* what,
                        uint32_t need = kPermRead);
  // A kernel call whose registers do not fit 32 bits, refused at the entry (wide_address.cpp).
  std::optional<SvcOutcome> refuseWideRegisters(KThread& self, uint32_t number, Registers& regs);
  void wideAddress(const KThread& self, uintptr_t address, const std::string& what);

  // Time.
  void chargeCall();
  void clockMain();
  void stepVirtual(std::unique_lock<KernelLock>& lk);
  // Every thread waits, with virtual time: the next deadline falls due, or the run ends.
  void stepIdle();
  // Called when every core has just gone idle: steps virtual time until a thread is ready (or
  // leaves that to the clock thread under real time, or to a backend that drives time).
  void stepWhileIdle();
  // A deadline was added. Under real time the clock thread may sleep until a later one; under
  // virtual time the threads move time themselves, and waking it would cost a hand-off between
  // host threads each frame.
  void deadlineAdded();
  // Threads that took their core since the last look count as having run.
  void watchRuns();
  bool heldWithoutProgress() const;
  // Whether the held threads' state (heldStateDigest) has come back to one seen before.
  bool heldStateCameBack();
  void stepRealtime(std::unique_lock<KernelLock>& lk);
  // Ends the run as threads holding their cores without progress for spinLimit of `timeKind`
  // ("real" or "virtual") time, going round the same states.
  void endHeldWithoutProgress(const char* timeKind);
  // Ends the run at the user's --timeout, naming what each thread does.
  void endTimedOut();
  void passSpinTime();
  void jumpQuietDevices(uint64_t target);
  void fireDue(uint64_t tick);
  // Ends the run when `self` has made nothing but calls on invalid handles for long.
  bool onlyFails(KThread& self, const SvcEntry& entry, const Registers& in, const Registers& out);
  // A thread a device woke makes kernel call `entry` (null: an unknown one): more than
  // synchronising is progress.
  void noteWork(KThread& self, const SvcEntry* entry);
  std::string deadlockReport(const std::string& why) const;
  bool externalEventsPending() const;
  void refreshDateTime();

  // Output.
  static std::string callText(const SvcEntry& e, const Registers& in, const Registers& out);
  void log(const KThread& self, const SvcEntry& e, const Registers& in, const Registers& out);
  void traceLine(const std::string& line);

  KernelConfig config_;
  std::unique_ptr<ThreadBackend> backend_;
  KernelLock lock_;
  std::condition_variable_any clockCv_;
  std::condition_variable_any endCv_;
  Clock clock_;
  Scheduler sched_;
  std::unique_ptr<SystemPages> pages_;
  std::shared_ptr<KProcess> process_;
  uint32_t nextThreadId_ = 1;
  std::thread clockThread_;
  bool stopping_ = false;
  bool ended_ = false;
  RunEnd end_;
  bool firingDevice_ = false;  // a device deadline fires: the threads it wakes are device-woken
  uint64_t seenRuns_ = 0;
  uint64_t lastRunTick_ = 0;
  // Kernel calls that count as progress (all but a device-woken thread's synchronising).
  uint64_t progressCalls_ = 0;
  uint64_t spinCalls_ = 0;  // as passSpinTime last saw them
  std::vector<QuietDevice*> quietDevices_;
  uint64_t dateTimer_ = 0;  // the next refresh of the shared page's date and time
  // Driven time's watch of progress calls: as last seen, and when they last changed.
  uint64_t drivenSeenCalls_ = 0;
  uint64_t lastCallTick_ = 0;
  // The held threads' states seen since they last made progress, and when the last was taken.
  std::set<uint64_t> heldStates_;
  uint64_t heldStateTick_ = 0;
  std::map<std::string, std::shared_ptr<Service>> services_;
  std::map<std::string, std::shared_ptr<Service>> ports_;
  std::vector<uint32_t> handedOver_;  // the loader's handles
  TraceWriter trace_;
};

}  // namespace quill::sim
