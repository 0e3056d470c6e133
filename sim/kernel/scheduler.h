// Principle of operation
//
// The console's scheduler, per core: the highest-priority ready thread runs (lower number =
// higher priority), equal priorities run first-come first-served, and a running thread keeps
// its core until it waits, ends, or, at the end of a kernel call, sees a higher-priority
// thread ready on its core. There is no time slicing.
//
// Each simulated thread runs only while it holds its core's run token (on the host build it is a
// host thread; the ARM runner runs every thread on one host thread, run_token.h).
// The scheduler only decides who holds each token; handing it over means setting `running`
// and releasing that thread's semaphore (once the kernel lock is let go, kernel_lock.h). Cores 0
// and 1 each have a token, so threads on different cores run in parallel on the host. All of this
// is kernel state, changed only under the kernel lock.
//
// What the host can and cannot do about preemption. The console preempts at once: a thread
// readied with a higher priority than the one running on its core (by a signal from the other
// core, a time-out, a device) takes the core at the next instruction. Native code on the host
// cannot be stopped safely at any instruction (it may hold a lock of the host C library, or be
// half-way through the simulator's own code), so here the readied thread takes the core at
// the running thread's next kernel call at the latest: at the end of that call (Kernel::svc),
// or when the running thread waits. Each kernel call also delivers the deadlines that fell
// due (Kernel::chargeCall), so a time-out preempts the same way. A thread that never calls
// the kernel keeps its core; if nothing else can move time, the clock thread ends the run
// (kernel_clock.cpp). The ARM runner can do better: it preempts at an instruction boundary,
// within one turn of its cores (sim/arm/machine.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quill::sim {

class KThread;
class KernelLock;

class Scheduler {
 public:
  static constexpr int kCores = 2;

  explicit Scheduler(KernelLock& lock) : lock_(lock) {}

  // A thread that may run again: it takes its core if the core is free, else it queues.
  void makeReady(KThread* t);
  // The running thread `self` stops running (it waits or ended); the next one takes over.
  void leaveCore(KThread* self);
  // True when a ready thread on self's core outranks it; self then queues at the head of
  // its priority and the other takes the core.
  bool preempt(KThread* self);
  // The running thread `self` lets a ready thread of its core with the same or a higher
  // priority run first: self queues behind its equals. True when another thread took the core.
  bool yield(KThread* self);
  // Gives `t` a new priority; a ready thread moves to its new place in the queue, behind its
  // new equals.
  void setPriority(KThread* t, int32_t priority);
  // Takes `t` out of its core's ready queue (a ready thread that is being killed).
  void forget(KThread* t);

  bool allIdle() const;
  // The thread holding `core`, null when the core is idle.
  KThread* running(int core) const { return cores_[core].running; }
  // Whether a ready thread of its core outranks the running `self`: preempt() would switch.
  bool outranked(const KThread* self) const;
  // How many times a thread took its core, leaving out threads a device woke directly: the
  // clock thread's measure of progress (kernel_clock.cpp).
  uint64_t runCount() const { return runs_; }
  // How many times a thread became ready; read without the kernel lock, so code running
  // between kernel calls can tell cheaply whether a preemption may be due.
  uint64_t readyCount() const { return readies_.load(std::memory_order_relaxed); }

 private:
  struct Core {
    KThread* running = nullptr;
    std::vector<KThread*> ready;  // highest priority first, then first-come
  };
  void give(Core& core, KThread* t);
  void enqueue(Core& core, KThread* t, bool atHeadOfPriority);

  KernelLock& lock_;
  std::array<Core, kCores> cores_;
  uint64_t runs_ = 0;
  std::atomic<uint64_t> readies_{0};
};

}  // namespace quill::sim
