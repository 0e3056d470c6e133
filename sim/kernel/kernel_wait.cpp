// Waiting and waking: how a kernel call sleeps, and how signals, arbitration and time-outs
// hand the core back to a sleeper.
#include <algorithm>

#include "sim/kernel/arbiter.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

// Puts the calling thread to sleep and returns, with the lock held again, once it has been woken
// and given a core. The state changes before the core is left, so a time-out that expires from
// here on finds the thread Waiting and wakes it.
void Kernel::block(Call& c) {
  KThread& self = c.self;
  self.state = KThread::State::Waiting;
  sched_.leaveCore(&self);
  if (sched_.allIdle()) stepWhileIdle();
  // Unlocking also makes the token releases that leaveCore() collected. A token released before
  // acquire() stays released, so a wake in that gap is not lost.
  c.lk.unlock();
  self.token.acquire();
  c.lk.lock();
}

void Kernel::endWait(KThread* t) {
  Wait& w = t->wait;
  for (const auto& obj : w.objects) std::erase(obj->waiters, t);
  if (w.arbiter) std::erase(w.arbiter->sleepers, t);
  if (w.timer) clock_.cancel(w.timer);
  w.objects.clear();
  w.arbiter.reset();
  w.timer = 0;
  w.kind = Wait::Kind::None;
}

void Kernel::wake(KThread* t, int32_t result, int32_t index) {
  endWait(t);
  t->wait.result = result;
  t->wait.index = index;
  // Set before makeReady(), because giving the core reads it to decide whether this run counts as
  // progress.
  t->deviceWoken = firingDevice_;
  sched_.makeReady(t);
}

void Kernel::armTimeout(KThread* t, int64_t timeoutNs) {
  if (timeoutNs < 0) return;
  const uint64_t deadline = clock_.now() + nsToTicks(static_cast<uint64_t>(timeoutNs));
  t->wait.timer = clock_.add(deadline, Clock::Kind::ThreadTimeout, [this, t] {
    // The timer has fired, so its id is dropped first and endWait() does not cancel it.
    t->wait.timer = 0;
    if (t->state == KThread::State::Waiting) wake(t, rc::kTimeout, -1);
  });
  deadlineAdded();
}

std::optional<int32_t> Kernel::satisfy(KThread* t) {
  auto& objs = t->wait.objects;
  // Waiting for all of nothing is satisfied at once; waiting for any of nothing only ends by
  // its time-out.
  if (objs.empty()) return t->wait.all ? std::optional<int32_t>(-1) : std::nullopt;
  if (t->wait.all) {
    // Every object is checked before one is taken: with a free mutex and an unsignalled event, the
    // mutex stays free.
    if (!std::all_of(objs.begin(), objs.end(), [&](const auto& o) { return o->isSignalled(*t); }))
      return std::nullopt;
    for (const auto& o : objs) o->acquire(*t);
    return -1;
  }
  for (size_t i = 0; i < objs.size(); ++i) {
    if (objs[i]->isSignalled(*t)) {
      objs[i]->acquire(*t);
      return static_cast<int32_t>(i);
    }
  }
  return std::nullopt;
}

bool Kernel::trySatisfy(KThread* t) {
  const auto index = satisfy(t);
  if (!index) return false;
  wake(t, rc::kSuccess, *index);
  return true;
}

// Offers the object to its waiters. The list is copied because endWait() erases a satisfied waiter
// from obj.waiters during the loop. Waiters with priorities 30, 20, 30 are asked as second, first,
// third.
void Kernel::signalled(KSyncObject& obj) {
  // Highest priority first; equal priorities in the order they started waiting.
  std::vector<KThread*> waiters = obj.waiters;
  std::stable_sort(waiters.begin(), waiters.end(),
                   [](KThread* a, KThread* b) { return a->priority < b->priority; });
  // Each waiter is asked in turn: a mutex or a semaphore may satisfy some and not others.
  for (KThread* w : waiters) trySatisfy(w);
}

SvcOutcome Kernel::waitOn(Call& c, std::vector<std::shared_ptr<KSyncObject>> objects, bool all,
                          int64_t timeoutNs) {
  KThread& self = c.self;
  self.wait = Wait{};
  self.wait.kind = Wait::Kind::Objects;
  self.wait.objects = std::move(objects);
  self.wait.all = all;
  if (const auto index = satisfy(&self)) {
    self.wait = Wait{};
    c.regs.setResult(rc::kSuccess);
    c.regs.set(1, static_cast<uint32_t>(*index));
    return SvcOutcome::Continue;
  }
  // A zero time-out only polls: the thread joins no list and keeps its core.
  if (timeoutNs == 0) {
    self.wait = Wait{};
    c.regs.setResult(rc::kTimeout);
    c.regs.set(1, static_cast<uint32_t>(-1));
    return SvcOutcome::Continue;
  }
  for (const auto& o : self.wait.objects) o->waiters.push_back(&self);
  armTimeout(&self, timeoutNs);
  block(c);
  c.regs.setResult(self.wait.result);
  c.regs.set(1, static_cast<uint32_t>(self.wait.index));
  return SvcOutcome::Continue;
}

// Takes the thread out of wherever its state places it: its core, its wait lists or the ready
// queue. A thread already Dead is left as it is.
void Kernel::endThread(KThread& t) {
  switch (t.state) {
    case KThread::State::Running:
      sched_.leaveCore(&t);
      break;
    case KThread::State::Waiting:
      endWait(&t);
      break;
    case KThread::State::Ready:
      sched_.forget(&t);
      break;
    case KThread::State::Dead:
      return;
  }
  t.state = KThread::State::Dead;
  abandonMutexes(t);
  process_->releaseTlsPage(t.tls);
  signalled(t);
  auto& threads = process_->threads;
  // This can drop the last reference to t, so t is not used below.
  std::erase_if(threads, [&](const auto& p) { return p.get() == &t; });
  if (threads.empty()) endRunLocked(0, "every thread of the process ended");
  if (sched_.allIdle()) clockCv_.notify_all();
}

}  // namespace quill::sim
