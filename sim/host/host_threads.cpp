#include "sim/host/host_threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sim/kernel/address_map.h"
#include "sim/kernel/host_mapping.h"

namespace quill::sim {

namespace {

thread_local void* tHostThread = nullptr;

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
  do {
    KThread& t = *h->thread;
    pinToHostCore(t.core);
    h->kernel->runThread(t, [h, &t] {
      if (setjmp(h->exit) == 0) {
        reinterpret_cast<void (*)(void*)>(t.entry)(reinterpret_cast<void*>(t.arg));
      }
    });
  } while (h->backend->retire(h));
  tHostThread = nullptr;
  return nullptr;
}

Kernel* HostThreadBackend::currentKernel() {
  auto* h = static_cast<HostThread*>(tHostThread);
  return h && h->thread ? h->kernel : nullptr;
}

void HostThreadBackend::leaveCurrent() {
  auto* h = static_cast<HostThread*>(tHostThread);
  longjmp(h->exit, 1);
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
  for (auto& h : threads_) pthread_join(h->pthread, nullptr);
  threads_.clear();
  quitting_ = false;
}

}  // namespace quill::sim
