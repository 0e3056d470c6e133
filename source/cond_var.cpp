// CondVar: a sequence word in the process's memory that waiters sleep on in the arbiter.
//
// A waiter reads the word while it still holds the lock, releases the lock, and sleeps while
// the word is below what it read + 1, that is, while no signal has moved it since. A signal
// moves the word before it wakes anyone, so a signal sent between the waiter's unlock and its
// sleep stops the sleep (the kernel tests the word as it puts the thread to sleep) rather than
// being lost. The word stays in [0, INT32_MAX - 1] so that the value + 1 never overflows.
#include <3ds/synchronization.h>

#include <stdint.h>

namespace {

void wake(CondVar* cv, s32 count) {
  s32 now = __atomic_load_n(cv, __ATOMIC_RELAXED);
  while (!__atomic_compare_exchange_n(cv, &now, now == INT32_MAX - 1 ? 0 : now + 1, true,
                                      __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
  }
  svcArbitrateAddress(__sync_get_arbiter(), reinterpret_cast<uintptr_t>(cv), ARBITRATION_SIGNAL,
                      count, 0);
}

Result sleep(CondVar* cv, LightLock* lock, s64 timeout_ns) {
  s32 seen = __atomic_load_n(cv, __ATOMIC_RELAXED);
  LightLock_Unlock(lock);
  Result res =
      timeout_ns < 0
          ? svcArbitrateAddress(__sync_get_arbiter(), reinterpret_cast<uintptr_t>(cv),
                                ARBITRATION_WAIT_IF_LESS_THAN, seen + 1, 0)
          : svcArbitrateAddress(__sync_get_arbiter(), reinterpret_cast<uintptr_t>(cv),
                                ARBITRATION_WAIT_IF_LESS_THAN_TIMEOUT, seen + 1, timeout_ns);
  LightLock_Lock(lock);
  return res;
}

}  // namespace

extern "C" {

void CondVar_Init(CondVar* cv) {
  __atomic_store_n(cv, 0, __ATOMIC_RELAXED);
}

void CondVar_Wait(CondVar* cv, LightLock* lock) {
  sleep(cv, lock, -1);
}

Result CondVar_WaitTimeout(CondVar* cv, LightLock* lock, s64 timeout_ns) {
  return sleep(cv, lock, timeout_ns < 0 ? 0 : timeout_ns);
}

void CondVar_Signal(CondVar* cv) {
  wake(cv, 1);
}

void CondVar_Broadcast(CondVar* cv) {
  wake(cv, -1);
}

}  // extern "C"
