// LightEvent, LightSemaphore and CondVar: how many sleeping threads each signal, pulse,
// release or broadcast lets through, what the object holds afterwards, and time-outs.
#include <gtest/gtest.h>

#include "source/internal.h"
#include "tests/spine/spine_test.h"

namespace {

// With three sleepers, waking one, two or all of them gives three different counts.
constexpr int kSleepers = 3;
constexpr s64 kOneMs = 1000000;

// Shared with the threads, in the process's memory where the kernel may look at them.
LightEvent gEvent;
LightSemaphore gSemaphore;
CondVar gCondVar;
LightLock gLock;
// Sleepers that got past their wait since throughAfter last reset it. Event and semaphore threads
// add to it atomically because they hold no lock; the condition variable threads add to it under
// gLock.
int gThrough;

void passEvent(void*) {
  LightEvent_Wait(&gEvent);
  __atomic_fetch_add(&gThrough, 1, __ATOMIC_RELAXED);
}

void passSemaphore(void*) {
  LightSemaphore_Acquire(&gSemaphore, 1);
  __atomic_fetch_add(&gThrough, 1, __ATOMIC_RELAXED);
}

// The lock must be held on entering CondVar_Wait and is held again on return, which is what
// protects the plain increment. Woken threads therefore pass one after another.
void passCondVar(void*) {
  LightLock_Lock(&gLock);
  CondVar_Wait(&gCondVar, &gLock);
  gThrough++;
  LightLock_Unlock(&gLock);
}

// Starts `kSleepers` threads at `body` with a lower priority than main, lets them all go to
// sleep, runs `act`, lets the woken ones through, and returns how many passed. The rest are
// let out by `release` and joined.
int throughAfter(ThreadFunc body, void (*act)(), void (*release)()) {
  gThrough = 0;
  Thread threads[kSleepers];
  for (Thread& t : threads) t = threadCreate(body, nullptr, 0x1000, 0x31, 0, false);
  // Main outranks the new threads, so they reach their wait only while it sleeps here. Without
  // this pause `act` would find nobody waiting.
  spine::sleepFor(kOneMs);
  act();
  spine::sleepFor(kOneMs);
  // Read before `release`, so that the threads let out only for cleaning up are not counted.
  const int through = gThrough;
  // Must free every thread that is still asleep, or the joins below, which have no time limit,
  // would not return.
  release();
  for (Thread t : threads) {
    threadJoin(t, U64_MAX);
    threadFree(t);
  }
  return through;
}

// Lets out what is still asleep, one signal at a time.
void letTheRestThrough() {
  // Signals only while someone is missing. If `act` already let all three through, nothing is
  // signalled and the event keeps the state that the caller checks next. After two one-shot
  // signals, one more round takes the count from 2 to 3.
  while (gThrough < kSleepers) {
    LightEvent_Signal(&gEvent);
    spine::sleepFor(kOneMs);
  }
}

TEST(LightEvent, EachSignalOrPulseLetsThroughWhatItsTypeSays) {
  struct Case {
    const char* what;
    ResetType type;
    void (*act)();
    int through;
    int signalledAfter;  // TryWait afterwards
  } cases[] = {
      {"one-shot signal", RESET_ONESHOT, [] { LightEvent_Signal(&gEvent); }, 1, 0},
      {"sticky signal", RESET_STICKY, [] { LightEvent_Signal(&gEvent); }, kSleepers, 1},
      {"one-shot pulse", RESET_ONESHOT, [] { LightEvent_Pulse(&gEvent); }, kSleepers, 0},
      {"sticky pulse", RESET_STICKY, [] { LightEvent_Pulse(&gEvent); }, kSleepers, 0},
      {"two one-shot signals", RESET_ONESHOT,
       [] {
         // Main does not sleep between the two signals, so the second comes before the first woken
         // thread has run. It must still wake another sleeper and not merge with the first.
         LightEvent_Signal(&gEvent);
         LightEvent_Signal(&gEvent);
       },
       2, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a body that did not run fails both checks.
    int through = -1, after = -1;
    spine::runTraced({}, [&](int, char**) {
      LightEvent_Init(&gEvent, c.type);
      through = throughAfter(passEvent, c.act, letTheRestThrough);
      after = LightEvent_TryWait(&gEvent);
      return 0;
    });
    EXPECT_EQ(through, c.through) << c.what;
    EXPECT_EQ(after, c.signalledAfter) << c.what;
  }
}

TEST(LightEvent, ASignalWithoutWaitersIsKeptOnceAndClearForgetsIt) {
  spine::runTraced({}, [&](int, char**) {
    LightEvent_Init(&gEvent, RESET_ONESHOT);
    LightEvent_Signal(&gEvent);
    LightEvent_Signal(&gEvent);
    // This TryWait takes the one-shot signal, so the next one must come back empty.
    EXPECT_EQ(LightEvent_TryWait(&gEvent), 1);
    EXPECT_EQ(LightEvent_TryWait(&gEvent), 0) << "two signals without waiters are one";
    LightEvent_Signal(&gEvent);
    LightEvent_Clear(&gEvent);
    // With a time-out of zero the wait reports at once that the cleared event holds nothing.
    EXPECT_EQ(LightEvent_WaitTimeout(&gEvent, 0), spine::kTimeout);
    return 0;
  });
}

void signalAfterAMillisecond(void*) {
  svcSleepThread(kOneMs);
  LightEvent_Signal(&gEvent);
}

TEST(LightEvent, WaitTimeoutEndsWhenTheEventComesOrTheTimeIsUp) {
  spine::runTraced({}, [&](int, char**) {
    LightEvent_Init(&gEvent, RESET_ONESHOT);
    u64 start = svcGetSystemTick();
    EXPECT_EQ(LightEvent_WaitTimeout(&gEvent, 3 * kOneMs), spine::kTimeout);
    // SYSCLOCK_ARM11 is ticks per second, so a thousandth of it is one millisecond and at least
    // three must have passed.
    EXPECT_GE(svcGetSystemTick() - start, 3 * SYSCLOCK_ARM11 / 1000);
    // Runs on core 1 and signals after about 1 ms, far below the 100 ms limit of the wait that
    // follows. The 2 ms bound then tells a wake-up from a time-out.
    Thread signaller = threadCreate(signalAfterAMillisecond, nullptr, 0x1000, 0x31, 1, false);
    start = svcGetSystemTick();
    EXPECT_EQ(LightEvent_WaitTimeout(&gEvent, 100 * kOneMs), 0);
    EXPECT_LT(svcGetSystemTick() - start, 2 * SYSCLOCK_ARM11 / 1000) << "woken, not timed out";
    // Both waits, the one that timed out and the one that was woken, must have taken themselves
    // off the count.
    EXPECT_EQ(gEvent.waiters, 0);
    threadJoin(signaller, U64_MAX);
    threadFree(signaller);
    return 0;
  });
}

TEST(LightSemaphore, TryAcquireTakesOnlyWhatIsThere) {
  struct Case {
    s32 count, take;
    // 0 when the units were taken, 1 when there were too few. A failed try takes nothing: with 1
    // there and 2 wanted, the count stays 1.
    int result;
    s32 after;
  } cases[] = {{3, 2, 0, 1}, {2, 2, 0, 0}, {1, 2, 1, 1}, {0, 1, 1, 0}};
  for (const Case& c : cases) {
    LightSemaphore s;
    LightSemaphore_Init(&s, c.count, 5);
    EXPECT_EQ(LightSemaphore_TryAcquire(&s, c.take), c.result) << c.count << " take " << c.take;
    EXPECT_EQ(s.count, c.after) << c.count << " take " << c.take;
  }
  LightSemaphore s;
  LightSemaphore_Init(&s, 2, 3);
  // 2 and 5 would make 7; the maximum given to Init caps it at 3.
  LightSemaphore_Release(&s, 5);
  EXPECT_EQ(s.count, 3) << "a release stops at the maximum";
}

TEST(LightSemaphore, AReleaseLetsThroughAsManySleepersAsItAdds) {
  int through = -1;
  spine::runTraced({}, [&](int, char**) {
    // Starts empty so that every thread sleeps, with room for one unit per sleeper.
    LightSemaphore_Init(&gSemaphore, 0, kSleepers);
    through = throughAfter(
        passSemaphore, [] { LightSemaphore_Release(&gSemaphore, 2); },
        [] { LightSemaphore_Release(&gSemaphore, 1); });
    // Three units were released in all, 2 by the act and 1 by the clean-up, and three threads took
    // one each.
    EXPECT_EQ(gSemaphore.count, 0);
    return 0;
  });
  EXPECT_EQ(through, 2);
}

TEST(CondVar, SignalWakesOneSleeperAndBroadcastEveryOne) {
  struct Case {
    const char* what;
    void (*act)();
    int through;
  } cases[] = {
      {"signal", [] { CondVar_Signal(&gCondVar); }, 1},
      {"broadcast", [] { CondVar_Broadcast(&gCondVar); }, kSleepers},
  };
  for (const Case& c : cases) {
    int through = -1;
    spine::runTraced({}, [&](int, char**) {
      LightLock_Init(&gLock);
      CondVar_Init(&gCondVar);
      // A single broadcast is enough to clean up: it wakes the two left after a signal, and finds
      // nobody after a broadcast.
      through = throughAfter(passCondVar, c.act, [] { CondVar_Broadcast(&gCondVar); });
      return 0;
    });
    EXPECT_EQ(through, c.through) << c.what;
  }
}

TEST(CondVar, WaitTimeoutHoldsTheLockAgainWhenTimeIsUp) {
  spine::runTraced({}, [&](int, char**) {
    LightLock_Init(&gLock);
    CondVar_Init(&gCondVar);
    LightLock_Lock(&gLock);
    // Nobody signals, so only the time-out can end this wait.
    EXPECT_EQ(CondVar_WaitTimeout(&gCondVar, &gLock, kOneMs), spine::kTimeout);
    // The lock is not recursive, so even its owner gets 1, busy. A 0 would mean the wait came back
    // without the lock.
    EXPECT_EQ(LightLock_TryLock(&gLock), 1) << "held by this thread again";
    LightLock_Unlock(&gLock);
    return 0;
  });
}

}  // namespace
