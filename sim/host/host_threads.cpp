#include "sim/host/host_threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sim/host/guest_signals.h"
#include "sim/kernel/address_map.h"
#include "sim/kernel/host_mapping.h"
#include "source/system/host/edge.h"

namespace quill::sim {

namespace {

thread_local HostThreadBackend::HostThread* tHostThread = nullptr;

// How long the stop signal waits for a thread to come back from a shared library.
constexpr auto kForceAfter = std::chrono::milliseconds(500);
constexpr long kStopRetryNs = 10'000'000;

#if defined(__SANITIZE_THREAD__)
constexpr size_t kStackSize = 2u << 20;  // TSan keeps its thread state on the stack
#elif defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackSize = 1u << 20;  // instrumented frames are larger
#else
constexpr size_t kStackSize = 256u << 10;
#endif

void pinToHostCore(int core) {
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus < 2) return;
  // Threads sharing a simulated core share a host core: handing the run token over is then
  // several times cheaper than across host cores.
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core % cpus, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Debuggers list host threads by name: the simulated thread's id, as the trace writes it.
void nameAfter(const KThread& t) {
  char name[16];
  std::snprintf(name, sizeof name, "th=%u", t.id);
  pthread_setname_np(pthread_self(), name);
}

}  // namespace

HostThreadBackend::HostThreadBackend() : stackSize_(kStackSize) {
  host::reserve(addr::kStackPoolBase, addr::kStackPoolEnd - addr::kStackPoolBase);
}

HostThreadBackend::~HostThreadBackend() {
  joinAll();
  host::unreserve(addr::kStackPoolBase, addr::kStackPoolEnd - addr::kStackPoolBase);
}

uintptr_t HostThreadBackend::slotBase(size_t slot) const {
  return addr::kStackPoolBase + slot * stackSize_;
}

bool HostThreadBackend::validEntry(const GuestMemory& memory, uintptr_t entry) const {
  return memory.accessible({entry}, 1, kPermExecute);
}

bool HostThreadBackend::launch(Kernel& kernel, const std::shared_ptr<KThread>& t) {
  {
    std::lock_guard lk(mutex_);
    if (!idle_.empty()) {
      HostThread* h = idle_.back();
      idle_.pop_back();
      h->kernel = &kernel;
      h->thread = t;
      h->assigned.release();
      return true;
    }
  }
  const size_t slot = threads_.size();
  if (slotBase(slot + 1) > addr::kStackPoolEnd) return false;
  const uintptr_t stack = slotBase(slot) + addr::kPageSize;
  const size_t usable = stackSize_ - addr::kPageSize;
  GuestMemory& memory = kernel.process().memory.guest();
  memory.commit(stack, usable, kPermRead | kPermWrite, "thread stack");

  auto h = std::make_unique<HostThread>();
  h->backend = this;
  h->kernel = &kernel;
  h->thread = t;
  h->stack = stack;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, reinterpret_cast<void*>(stack), usable);
  const int err = pthread_create(&h->pthread, &attr, &HostThreadBackend::threadMain, h.get());
  pthread_attr_destroy(&attr);
  if (err != 0) {
    memory.unmap(stack, usable);
    return false;
  }
  std::lock_guard lk(mutex_);
  threads_.push_back(std::move(h));
  return true;
}

// Called when a host thread's simulated thread has ended: parks it for the next one. False
// when the backend is shutting down and the host thread should end.
bool HostThreadBackend::retire(HostThread* h) {
  {
    std::lock_guard lk(mutex_);
    h->thread.reset();
    if (quitting_) return false;
    idle_.push_back(h);
  }
  h->assigned.acquire();
  std::lock_guard lk(mutex_);
  return !h->quit;
}

void* HostThreadBackend::threadMain(void* arg) {
  auto* h = static_cast<HostThread*>(arg);
  tHostThread = h;
  prepareGuestSignals();
  do {
    KThread& t = *h->thread;
    pinToHostCore(t.core);
    nameAfter(t);
    h->kernel->runThread(t, [h, &t] {
      if (sigsetjmp(h->exit, 1) == 0) {
        returnToGuest();
        reinterpret_cast<void (*)(void*)>(t.entry)(reinterpret_cast<void*>(t.arg));
      }
      setInGuest(false);
    });
  } while (h->backend->retire(h));
  releaseGuestSignalStack();
  tHostThread = nullptr;
  return nullptr;
}

HostThreadBackend::HostThread* HostThreadBackend::self() {
  return tHostThread;
}

Kernel* HostThreadBackend::currentKernel() {
  HostThread* h = tHostThread;
  return h && h->thread ? h->kernel : nullptr;
}

void HostThreadBackend::setInGuest(bool inGuest) {
  __quill_host_in_process = inGuest;
  // The thread's own signal handlers must see the flag as the code around it left it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool HostThreadBackend::runsGuest() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return __quill_host_in_process != 0;
}

void HostThreadBackend::enterSimulator() {
  setInGuest(false);
}

void HostThreadBackend::returnToGuest() {
  HostThread* h = tHostThread;
  setInGuest(true);
  // The stop flag is set before the stop signal is sent: if the signal came while this thread
  // was still in the simulator, the flag is seen here.
  if (h->stop) leaveCurrent();
}

void HostThreadBackend::leaveCurrent() {
  HostThread* h = tHostThread;
  setInGuest(false);
  siglongjmp(h->exit, 1);
}

// Ends a host thread: one that runs guest code without calling the kernel is sent the stop
// signal until it has left.
void HostThreadBackend::stopAndJoin(HostThread& h) {
  h.stop = true;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += kStopRetryNs;
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1'000'000'000;
    }
    if (pthread_timedjoin_np(h.pthread, nullptr, &deadline) == 0) return;
    if (std::chrono::steady_clock::now() - start >= kForceAfter) h.force = true;
    pthread_kill(h.pthread, stopSignal());
  }
}

void HostThreadBackend::joinAll() {
  {
    std::lock_guard lk(mutex_);
    quitting_ = true;
    for (HostThread* h : idle_) {
      h->quit = true;
      h->assigned.release();
    }
    idle_.clear();
  }
  // The stacks stay process memory until the process goes (its memory gives them back), and
  // the pool's reservation goes with the backend.
  for (auto& h : threads_) stopAndJoin(*h);
  threads_.clear();
  quitting_ = false;
}

}  // namespace quill::sim
