/*
 * Decides which thread holds each core. A thread enters through makeReady(), which hands it a free
 * core or queues it in priority order; leaveCore(), preempt() and yield() pass the core to the
 * head of that queue. Each handover goes through give(), which only records the token release for
 * when the kernel lock is let go, so callers must hold that lock.
 */
#include "sim/kernel/scheduler.h"

#include <algorithm>

#include "sim/kernel/kernel_lock.h"
#include "sim/kernel/thread.h"

namespace quill::sim {

void Scheduler::give(Core& core, KThread* t) {
  core.running = t;
  t->state = KThread::State::Running;
  if (!t->deviceWoken) ++runs_;
  lock_.wakeOnUnlock(t);
}

// With 20, 30, 30 queued, a thread of priority 30 goes to index 1 at the head of its priority and
// to index 3 otherwise.
void Scheduler::enqueue(Core& core, KThread* t, bool atHeadOfPriority) {
  t->state = KThread::State::Ready;
  auto pos = std::find_if(core.ready.begin(), core.ready.end(), [&](KThread* o) {
    return atHeadOfPriority ? o->priority >= t->priority : o->priority > t->priority;
  });
  core.ready.insert(pos, t);
}

void Scheduler::makeReady(KThread* t) {
  readies_.fetch_add(1, std::memory_order_relaxed);
  Core& core = cores_[t->core];
  if (!core.running) {
    give(core, t);
  } else {
    enqueue(core, t, false);
  }
}

void Scheduler::leaveCore(KThread* self) {
  Core& core = cores_[self->core];
  if (core.running != self) return;
  core.running = nullptr;
  if (!core.ready.empty()) {
    KThread* next = core.ready.front();
    core.ready.erase(core.ready.begin());
    give(core, next);
  }
}

bool Scheduler::outranked(const KThread* self) const {
  const Core& core = cores_[self->core];
  return core.running == self && !core.ready.empty() &&
         core.ready.front()->priority < self->priority;
}

bool Scheduler::preempt(KThread* self) {
  Core& core = cores_[self->core];
  if (!outranked(self)) return false;
  KThread* next = core.ready.front();
  core.ready.erase(core.ready.begin());
  // It goes ahead of its equals because it did not give up its turn.
  enqueue(core, self, true);
  give(core, next);
  return true;
}

bool Scheduler::yield(KThread* self) {
  Core& core = cores_[self->core];
  if (core.running != self || core.ready.empty()) return false;
  if (core.ready.front()->priority > self->priority) return false;
  KThread* next = core.ready.front();
  core.ready.erase(core.ready.begin());
  enqueue(core, self, false);
  give(core, next);
  return true;
}

void Scheduler::setPriority(KThread* t, int32_t priority) {
  Core& core = cores_[t->core];
  const bool queued = std::find(core.ready.begin(), core.ready.end(), t) != core.ready.end();
  // Taken out before the priority changes, since enqueue() relies on a sorted queue.
  if (queued) std::erase(core.ready, t);
  t->priority = priority;
  if (queued) enqueue(core, t, false);
  // The thread running on that core may now be outranked: code that checks for a due
  // preemption between kernel calls looks at this count.
  readies_.fetch_add(1, std::memory_order_relaxed);
}

void Scheduler::forget(KThread* t) {
  Core& core = cores_[t->core];
  std::erase(core.ready, t);
}

bool Scheduler::allIdle() const {
  // An idle core has an empty queue, because leaveCore() hands over at once, so checking the
  // holders is enough.
  return std::all_of(cores_.begin(), cores_.end(), [](const Core& c) { return !c.running; });
}

}  // namespace quill::sim
