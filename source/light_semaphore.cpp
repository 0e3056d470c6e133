// LightSemaphore: a count in the process's memory that Acquire sleeps on in the arbiter.
//
// An acquirer that finds too few counts itself in `waiters` and sleeps while the count is
// below what it needs; the kernel tests the count as it puts the thread to sleep. A releaser
// raises the count and then, if anyone is counted in, wakes every sleeper, each of which takes
// what it needs or sleeps again. Both sides order their two accesses (count in, then test the
// count; raise the count, then read `waiters`) sequentially consistently, so either the
// releaser sees the waiter or the waiter's test sees the raised count.
#include <3ds/synchronization.h>

namespace {

void wakeAll(LightSemaphore* semaphore) {
  svcArbitrateAddress(__sync_get_arbiter(), reinterpret_cast<uintptr_t>(&semaphore->count),
                      ARBITRATION_SIGNAL, -1, 0);
}

}  // namespace

extern "C" {

void LightSemaphore_Init(LightSemaphore* semaphore, s32 initial_count, s32 max_count) {
  semaphore->count = initial_count;
  semaphore->waiters = 0;
  semaphore->max_count = max_count;
}

int LightSemaphore_TryAcquire(LightSemaphore* semaphore, s32 count) {
  s32 have = __atomic_load_n(&semaphore->count, __ATOMIC_RELAXED);
  do {
    if (have < count) return 1;
  } while (!__atomic_compare_exchange_n(&semaphore->count, &have, have - count, true,
                                        __ATOMIC_ACQUIRE, __ATOMIC_RELAXED));
  return 0;
}

void LightSemaphore_Acquire(LightSemaphore* semaphore, s32 count) {
  while (LightSemaphore_TryAcquire(semaphore, count) != 0) {
    __atomic_fetch_add(&semaphore->waiters, 1, __ATOMIC_SEQ_CST);
    svcArbitrateAddress(__sync_get_arbiter(), reinterpret_cast<uintptr_t>(&semaphore->count),
                        ARBITRATION_WAIT_IF_LESS_THAN, count, 0);
    __atomic_fetch_sub(&semaphore->waiters, 1, __ATOMIC_RELAXED);
  }
}

void LightSemaphore_Release(LightSemaphore* semaphore, s32 count) {
  s32 have = __atomic_load_n(&semaphore->count, __ATOMIC_RELAXED);
  s32 next;
  do {
    next = count > semaphore->max_count - have ? semaphore->max_count : have + count;
  } while (!__atomic_compare_exchange_n(&semaphore->count, &have, next, true, __ATOMIC_SEQ_CST,
                                        __ATOMIC_RELAXED));
  if (__atomic_load_n(&semaphore->waiters, __ATOMIC_SEQ_CST) > 0) wakeAll(semaphore);
}

}  // extern "C"
