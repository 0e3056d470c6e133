// LightEvent: an event kept in the process's memory, its state guarded by a LightLock and its
// sleepers parked on the arbiter at `wake`.
//
// A sleeper reads `wake` under the lock and sleeps while the word is below that value + 1,
// that is, while it has not moved: a signal that moves it between the sleeper's unlock and its
// sleep stops the sleep, since the kernel tests the word as it puts the thread to sleep.
// `wake` stays in [0, INT32_MAX - 1] so that value + 1 never overflows.
//
// What a woken sleeper may take is kept apart from who wakes:
//   owed        a one-shot signal found waiters: one of them (any) may go
//   deliveries  a sticky signal or a pulse found waiters: every one that was waiting may go
// A sleeper that finds nothing for it (another took the one owed signal) sleeps again, so a
// one-shot signal never lets two threads through. A waiter leaves only with `owed` at 0 or by
// taking one, so `owed` never exceeds `waiters`.
#include <3ds/os.h>
#include <3ds/synchronization.h>

#include <stdint.h>

namespace {

constexpr Result kTimedOut = static_cast<Result>(0x09401BFE);

s32 loadWake(const LightEvent* event) {
  return __atomic_load_n(&event->wake, __ATOMIC_RELAXED);
}

// Moves `wake` and wakes up to `count` sleepers (all when negative); called with the lock
// held, which it releases before entering the kernel.
void wakeSleepers(LightEvent* event, s32 count) {
  s32 next = loadWake(event) == INT32_MAX - 1 ? 0 : loadWake(event) + 1;
  __atomic_store_n(&event->wake, next, __ATOMIC_RELEASE);
  LightLock_Unlock(&event->lock);
  svcArbitrateAddress(__sync_get_arbiter(), reinterpret_cast<uintptr_t>(&event->wake),
                      ARBITRATION_SIGNAL, count, 0);
}

// Whether something came for a waiter that started at `seen` deliveries; takes it.
bool takeDelivery(LightEvent* event, u32 seen) {
  if (event->owed > 0) {
    event->owed--;
    return true;
  }
  return event->deliveries != seen;
}

// The tick `timeout_ns` from now, saturated at the end of time.
u64 deadlineAfter(s64 timeout_ns) {
  const double ticks = static_cast<double>(timeout_ns) * (TICKS_PER_MSEC / 1e6);
  const u64 now = svcGetSystemTick();
  if (ticks >= static_cast<double>(UINT64_MAX - now)) return UINT64_MAX;
  return now + static_cast<u64>(ticks);
}

// Nanoseconds from now to `deadline`, 0 once it has passed.
s64 nanosecondsUntil(u64 deadline) {
  const u64 now = svcGetSystemTick();
  if (now >= deadline) return 0;
  const double ns = static_cast<double>(deadline - now) / (TICKS_PER_MSEC / 1e6);
  return ns >= 9.2e18 ? INT64_MAX : static_cast<s64>(ns);
}

// Takes the event if it is signalled; lock held.
bool takeSignal(LightEvent* event) {
  if (!event->signalled) return false;
  if (event->reset_type == RESET_ONESHOT) event->signalled = 0;
  return true;
}

// Waits until the event comes, or for `timeout_ns` when it is not negative.
Result waitFor(LightEvent* event, s64 timeout_ns) {
  LightLock_Lock(&event->lock);
  if (takeSignal(event)) {
    LightLock_Unlock(&event->lock);
    return 0;
  }
  const bool timed = timeout_ns >= 0;
  const u64 deadline = timed ? deadlineAfter(timeout_ns) : 0;
  const u32 seen = event->deliveries;
  event->waiters++;
  for (;;) {
    s32 wake = loadWake(event);
    LightLock_Unlock(&event->lock);
    const s64 left = timed ? nanosecondsUntil(deadline) : 0;
    Result res = svcArbitrateAddress(
        __sync_get_arbiter(), reinterpret_cast<uintptr_t>(&event->wake),
        timed ? ARBITRATION_WAIT_IF_LESS_THAN_TIMEOUT : ARBITRATION_WAIT_IF_LESS_THAN, wake + 1,
        left);
    LightLock_Lock(&event->lock);
    const bool came = takeDelivery(event, seen);
    if (came || res == kTimedOut) {
      event->waiters--;
      LightLock_Unlock(&event->lock);
      return came ? 0 : kTimedOut;
    }
  }
}

}  // namespace

extern "C" {

void LightEvent_Init(LightEvent* event, ResetType reset_type) {
  LightLock_Init(&event->lock);
  event->wake = 0;
  event->signalled = 0;
  event->waiters = 0;
  event->owed = 0;
  event->deliveries = 0;
  event->reset_type = reset_type == RESET_STICKY ? RESET_STICKY : RESET_ONESHOT;
}

void LightEvent_Clear(LightEvent* event) {
  LightLock_Lock(&event->lock);
  event->signalled = 0;
  LightLock_Unlock(&event->lock);
}

void LightEvent_Pulse(LightEvent* event) {
  LightLock_Lock(&event->lock);
  event->signalled = 0;
  if (event->waiters == 0) {
    LightLock_Unlock(&event->lock);
    return;
  }
  event->deliveries++;
  wakeSleepers(event, -1);
}

void LightEvent_Signal(LightEvent* event) {
  LightLock_Lock(&event->lock);
  if (event->reset_type == RESET_ONESHOT && event->waiters > event->owed) {
    event->owed++;
    wakeSleepers(event, 1);
    return;
  }
  event->signalled = 1;
  if (event->reset_type == RESET_STICKY && event->waiters > 0) {
    event->deliveries++;
    wakeSleepers(event, -1);
    return;
  }
  LightLock_Unlock(&event->lock);
}

int LightEvent_TryWait(LightEvent* event) {
  LightLock_Lock(&event->lock);
  const bool taken = takeSignal(event);
  LightLock_Unlock(&event->lock);
  return taken ? 1 : 0;
}

void LightEvent_Wait(LightEvent* event) {
  waitFor(event, -1);
}

Result LightEvent_WaitTimeout(LightEvent* event, s64 timeout_ns) {
  return waitFor(event, timeout_ns < 0 ? 0 : timeout_ns);
}

}  // extern "C"
