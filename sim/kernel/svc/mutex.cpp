// svcCreateMutex and svcReleaseMutex; svcWaitSynchronization(N) takes a mutex (mutex.h).
#include "sim/kernel/mutex.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

SvcOutcome Kernel::svcCreateMutex(Call& c) {
  auto mutex = std::make_shared<KMutex>();
  if (c.regs.word(1) != 0) mutex->acquire(c.self);
  // A mutex created locked already belongs to the caller here. If no handle could be made, it must
  // be given up, or the thread would own a mutex nobody can release.
  if (!addHandle(c, mutex, 1) && mutex->owner()) mutex->abandon();
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcReleaseMutex(Call& c) {
  auto mutex = lookupAs<KMutex>(c.self, c.regs.word(0));
  if (!mutex) return fail(c, rc::kInvalidHandle);
  if (mutex->owner() != &c.self) return fail(c, rc::kNotMutexOwner);
  if (mutex->release()) signalled(*mutex);
  return fail(c, rc::kSuccess);
}

void Kernel::abandonMutexes(KThread& t) {
  while (!t.heldMutexes.empty()) {
    // The copy keeps the mutex alive for signalled() after abandon() has taken it off the thread's
    // list.
    std::shared_ptr<KMutex> mutex = t.heldMutexes.back();
    mutex->abandon();
    signalled(*mutex);
  }
}

}  // namespace quill::sim
