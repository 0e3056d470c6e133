// Mutexes, semaphores and timers, waited on with svcWaitSynchronization(N), and the kernel
// calls that read and change a thread's or the process's attributes.
#include <gtest/gtest.h>

#include <vector>

#include "sim/kernel/clock.h"
#include "sim/kernel/result_codes.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;
// Drives the kernel's synchronization objects, thread attributes and memory queries through svc,
// with wrappers that place arguments in registers and return word 0 as the result. Bodies run on a
// fresh kernel through runToTheEnd, which also fails a test whose run ends early. Many tests
// depend on strict priority scheduling: main runs at 0x30 and a lower number outranks it, so a
// thread spawned at 0x2F runs at once while one at 0x31 waits until main blocks or sleeps. Time is
// virtual, so long timeouts follow the simulated clock.
constexpr uint32_t kCurThread = 0xFFFF8000, kCurProcess = 0xFFFF8001;
constexpr uint32_t kNoHandle = 0x1234;

// Going through uint64_t keeps the bit pattern of a negative value: -1 becomes 0xFFFFFFFF in both
// halves, which is how the negative delay and interval reach the kernel.
uintptr_t lo(int64_t v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v));
}
uintptr_t hi(int64_t v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
}

// The handle is written whatever the result, so it counts only when the call returned 0.
int32_t createMutex(bool locked, uint32_t& handle) {
  auto r = svc(0x13, {0, locked ? 1u : 0u});
  handle = r.word(1);
  return r.sword(0);
}
int32_t releaseMutex(uint32_t handle) {
  return svc(0x14, {handle}).sword(0);
}
int32_t createSemaphore(int32_t initial, int32_t max, uint32_t& handle) {
  auto r = svc(0x15, {0, static_cast<uint32_t>(initial), static_cast<uint32_t>(max)});
  handle = r.word(1);
  return r.sword(0);
}
// The handle goes in r1 here, not r0. Word 1 of the answer is the count as it stood before the
// release, stored only if the caller asks for it.
int32_t releaseSemaphore(uint32_t handle, int32_t n, int32_t* before = nullptr) {
  auto r = svc(0x16, {0, handle, static_cast<uint32_t>(n)});
  if (before) *before = r.sword(1);
  return r.sword(0);
}
int32_t createTimer(uint32_t type, uint32_t& handle) {
  auto r = svc(0x1A, {0, type});
  handle = r.word(1);
  return r.sword(0);
}
// The console's registers: r0 timer, r2/r3 the initial delay, r1/r4 the interval.
int32_t setTimer(uint32_t handle, int64_t initialNs, int64_t intervalNs) {
  return svc(0x1B, {handle, lo(intervalNs), lo(initialNs), hi(initialNs), hi(intervalNs)}).sword(0);
}
int32_t cancelTimer(uint32_t handle) {
  return svc(0x1C, {handle}).sword(0);
}
int32_t clearTimer(uint32_t handle) {
  return svc(0x1D, {handle}).sword(0);
}
// Serves the calls that take a handle in r1 and answer with one word: 0x37 for a thread id, 0x35
// for a process id and 0x0B for a priority. The output is overwritten even when the call fails.
int32_t readOut(uint32_t number, uint32_t handle, uint32_t& out) {
  auto r = svc(number, {0, handle});
  out = r.word(1);
  return r.sword(0);
}
int32_t setPriority(uint32_t thread, int32_t priority) {
  return svc(0x0C, {thread, static_cast<uint32_t>(priority)}).sword(0);
}
// Runs `body` on a fresh kernel; a body cut short (a wait that never ends makes the run a
// deadlock) fails the test.
void runToTheEnd(const std::function<void()>& body) {
  const KernelRun run = runOnKernel(body);
  EXPECT_EQ(run.end.status, 0) << run.end.message;
}

// Lets threads of lower priority run for `ns` of virtual time.
void pause(int64_t ns = 1000) {
  svc(0x0A, {lo(ns), hi(ns)});
}

// Creating it locked counts as the first hold and the wait as the second, so two releases free it
// and the third is refused.
TEST(Mutex, TheOwnerTakesItAgainAndMustReleaseItAsOften) {
  runToTheEnd([] {
    uint32_t m;
    ASSERT_EQ(createMutex(true, m), 0);
    EXPECT_EQ(waitOne(m, 0), 0) << "the owner takes it again";
    EXPECT_EQ(releaseMutex(m), 0);
    EXPECT_EQ(releaseMutex(m), 0);
    EXPECT_EQ(releaseMutex(m), rc::kNotMutexOwner) << "released as often as taken: it is free";
    EXPECT_EQ(waitOne(m, 0), 0);
    EXPECT_EQ(releaseMutex(m), 0);
  });
}

TEST(Mutex, AnotherThreadWaitsUntilTheOwnerReleasesItAndCannotReleaseItMeanwhile) {
  std::vector<const char*> steps;
  runToTheEnd([&] {
    uint32_t m, other;
    ASSERT_EQ(createMutex(true, m), 0);
    std::function<void()> body = [&] {
      EXPECT_EQ(releaseMutex(m), rc::kNotMutexOwner);
      EXPECT_EQ(waitOne(m, 0), rc::kTimeout);
      // Blocking here is what lets main get past spawn, since this thread outranks it.
      EXPECT_EQ(waitOne(m, kForever), 0);
      steps.push_back("other took it");
      EXPECT_EQ(releaseMutex(m), 0);
    };
    ASSERT_EQ(spawn(&body, 0x2F, 0, other), 0);  // higher priority: it runs at once
    steps.push_back("main releases");
    EXPECT_EQ(releaseMutex(m), 0);  // the waiter takes it and, outranking main, runs
    steps.push_back("main goes on");
    // Succeeds without waiting because the other thread released the mutex before it ended.
    EXPECT_EQ(waitOne(m, 0), 0);
  });
  EXPECT_EQ(steps, (std::vector<const char*>{"main releases", "other took it", "main goes on"}));
}

TEST(Mutex, AThreadThatEndsHoldingItHandsItToItsWaiter) {
  runToTheEnd([] {
    uint32_t m, holder;
    ASSERT_EQ(createMutex(false, m), 0);
    std::function<void()> body = [&] {
      ASSERT_EQ(waitOne(m, 0), 0);
      ASSERT_EQ(waitOne(m, 0), 0);  // held twice, released never
    };
    // The holder outranks main, so it has taken the mutex twice and ended by the time spawn
    // returns.
    ASSERT_EQ(spawn(&body, 0x2F, 0, holder), 0);
    EXPECT_EQ(waitOne(m, kForever), 0) << "the ended holder abandoned it to main";
    EXPECT_EQ(releaseMutex(m), 0);
    EXPECT_EQ(releaseMutex(m), rc::kNotMutexOwner) << "main holds it once, not twice";
  });
}

TEST(Semaphore, CountsLimitsAndRefusals) {
  runToTheEnd([] {
    uint32_t s;
    struct Case {
      const char* what;
      int32_t initial, max, result;
    } cases[] = {
        {"initial above the maximum", 3, 2, rc::kOutOfRange},
        {"negative initial count", -1, 2, rc::kOutOfRange},
        {"negative maximum", 0, -1, rc::kOutOfRange},
        {"empty", 0, 0, 0},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(createSemaphore(c.initial, c.max, s), c.result) << c.what;
    }

    // The count starts at 1, and releasing 2 brings it to the maximum of 3. The refused releases
    // must leave it there, because the loop below takes exactly three before the fourth wait times
    // out.
    ASSERT_EQ(createSemaphore(1, 3, s), 0);
    int32_t before = -1;
    EXPECT_EQ(releaseSemaphore(s, 2, &before), 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(releaseSemaphore(s, 1), rc::kOutOfRange) << "3 is the maximum";
    EXPECT_EQ(releaseSemaphore(s, -1), rc::kOutOfRange);
    EXPECT_EQ(releaseSemaphore(kNoHandle, 1), rc::kInvalidHandle);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(waitOne(s, 0), 0) << "take " << i;
    EXPECT_EQ(waitOne(s, 0), rc::kTimeout);
    // Releasing 0 is allowed; it only reports the current count, now 0.
    EXPECT_EQ(releaseSemaphore(s, 0, &before), 0);
    EXPECT_EQ(before, 0);
  });
}

TEST(Semaphore, AReleaseWakesAsManyWaitersAsItAdds) {
  int woken = 0;
  runToTheEnd([&] {
    uint32_t s, threads[3];
    ASSERT_EQ(createSemaphore(0, 5, s), 0);
    std::function<void()> body = [&] {
      if (waitOne(s, 1000000000) == 0) ++woken;
    };
    // These threads rank below main, so none has reached its wait until main sleeps.
    for (uint32_t& t : threads) ASSERT_EQ(spawn(&body, 0x31, 0, t), 0);
    pause();  // all three wait
    EXPECT_EQ(releaseSemaphore(s, 2), 0);
    int32_t index;
    // Waits for all three threads to end, which includes the one second timeout of the thread that
    // got nothing, so the count is final when it is checked.
    EXPECT_EQ(waitMany(threads, 3, true, kForever, index), 0);
  });
  EXPECT_EQ(woken, 2) << "the third timed out";
}

// Both types wake a waiter, but a one-shot timer is used up by the wait that sees it, while a
// sticky one stays signalled until cleared. Clearing the one-shot timer, already unsignalled,
// still succeeds.
TEST(Timer, ResetTypesDecideWhatAFiringLeaves) {
  struct Case {
    uint32_t type;
    bool signalledAfterWait;
  };
  for (Case c : {Case{kOneShot, false}, Case{kSticky, true}}) {
    runToTheEnd([&] {
      uint32_t t;
      ASSERT_EQ(createTimer(c.type, t), 0);
      EXPECT_EQ(waitOne(t, 0), rc::kTimeout) << "not armed";
      ASSERT_EQ(setTimer(t, 1000000, 0), 0);
      EXPECT_EQ(waitOne(t, 0), rc::kTimeout) << "not yet";
      EXPECT_EQ(waitOne(t, kForever), 0);
      EXPECT_EQ(waitOne(t, 0), c.signalledAfterWait ? 0 : rc::kTimeout) << "type " << c.type;
      EXPECT_EQ(clearTimer(t), 0);
      EXPECT_EQ(waitOne(t, 0), rc::kTimeout);
    });
  }
}

TEST(Timer, APeriodicTimerFiresEveryIntervalOnTheVirtualClockUntilCancelled) {
  runToTheEnd([] {
    constexpr int64_t kMs = 1000000;
    const uint64_t msTicks = sim::nsToTicks(kMs);
    uint32_t t;
    ASSERT_EQ(createTimer(kOneShot, t), 0);
    // Taken before arming and kept as the base for each firing, so an error in the interval would
    // add up. The firings are due at 2, 3 and 4 ms.
    const uint64_t start = tick();
    ASSERT_EQ(setTimer(t, 2 * kMs, kMs), 0);
    for (int firing = 0; firing < 3; ++firing) {
      ASSERT_EQ(waitOne(t, kForever), 0);
      const uint64_t at = tick() - start;
      // The firing's tick, plus the few kernel calls around it; no drift from one to the next.
      EXPECT_GE(at, (2 + firing) * msTicks);
      EXPECT_LT(at, (2 + firing) * msTicks + 4 * sim::kKernelCallTicks) << "firing " << firing;
    }
    EXPECT_EQ(cancelTimer(t), 0);
    // Five intervals long, so a timer that was still running would end this wait early.
    EXPECT_EQ(waitOne(t, 5 * kMs), rc::kTimeout);
  });
}

TEST(Timer, APulseWakesTheWaitersAndLeavesItClear) {
  int woken = 0;
  runToTheEnd([&] {
    uint32_t t, a, b;
    ASSERT_EQ(createTimer(kPulse, t), 0);
    std::function<void()> body = [&] {
      EXPECT_EQ(waitOne(t, kForever), 0);
      ++woken;
    };
    ASSERT_EQ(spawn(&body, 0x31, 0, a), 0);
    ASSERT_EQ(spawn(&body, 0x31, 0, b), 0);
    // The two waiters have not run yet. They reach their waits once main blocks in waitMany, well
    // before the 1 ms delay is over.
    ASSERT_EQ(setTimer(t, 1000000, 0), 0);
    uint32_t both[] = {a, b};
    int32_t index;
    EXPECT_EQ(waitMany(both, 2, true, kForever, index), 0);
    // Both threads have ended by now, so this tests what the pulse left behind.
    EXPECT_EQ(waitOne(t, 0), rc::kTimeout);
  });
  EXPECT_EQ(woken, 2);
}

TEST(Timer, RefusesBadArguments) {
  runToTheEnd([] {
    uint32_t t, ev, refused;
    ASSERT_EQ(createTimer(kOneShot, t), 0);
    ASSERT_EQ(createEvent(kOneShot, ev), 0);
    // The calls are made while the array is being filled, in row order; the loop below only
    // compares the stored results.
    struct Case {
      const char* what;
      int32_t result, expected;
    } cases[] = {
        {"unknown reset type", createTimer(3, refused), rc::kInvalidEnumValue},
        {"negative delay", setTimer(t, -1, 0), rc::kOutOfRange},
        {"negative interval", setTimer(t, 0, -1), rc::kOutOfRange},
        {"an event is no timer", setTimer(ev, 0, 0), rc::kInvalidHandle},
        {"cancel nothing", cancelTimer(kNoHandle), rc::kInvalidHandle},
        {"clear nothing", clearTimer(kNoHandle), rc::kInvalidHandle},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  });
}

TEST(ThreadInfo, IdsAndPriorities) {
  runToTheEnd([] {
    uint32_t self = 0, process = 0, priority = 0, other, otherId = 0;
    EXPECT_EQ(readOut(0x37, kCurThread, self), 0);
    EXPECT_EQ(self, 1u) << "the main thread is the process's first";
    EXPECT_EQ(readOut(0x35, kCurProcess, process), 0);
    EXPECT_EQ(process, 1u);
    EXPECT_EQ(readOut(0x0B, kCurThread, priority), 0);
    EXPECT_EQ(priority, 0x30u);
    std::function<void()> nothing = [] {};
    // Ranked below main, so it is still waiting to run when its id is read.
    ASSERT_EQ(spawn(&nothing, 0x31, 0, other), 0);
    EXPECT_EQ(readOut(0x37, other, otherId), 0);
    EXPECT_EQ(otherId, 2u);

    // The rows reuse otherId and priority as outputs, so neither variable holds a meaningful value
    // after this table. The refused priority changes leave main at 0x30.
    struct Case {
      const char* what;
      int32_t result, expected;
    } cases[] = {
        {"thread id of a process", readOut(0x37, kCurProcess, otherId), rc::kInvalidHandle},
        {"process id of a thread", readOut(0x35, kCurThread, otherId), rc::kInvalidHandle},
        {"priority of nothing", readOut(0x0B, kNoHandle, priority), rc::kInvalidHandle},
        {"above what an app may use", setPriority(kCurThread, 0x17), rc::kNotAuthorized},
        {"past the lowest", setPriority(kCurThread, 0x40), rc::kOutOfRange},
        {"negative", setPriority(kCurThread, -1), rc::kOutOfRange},
        {"set on nothing", setPriority(kNoHandle, 0x30), rc::kInvalidHandle},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(waitOne(other, kForever), 0);
  });
}

TEST(ThreadInfo, ChangingPrioritiesReordersTheCore) {
  std::vector<int> order;
  runToTheEnd([&] {
    uint32_t a, b, p = 0;
    std::function<void()> bodyA = [&] { order.push_back(1); };
    std::function<void()> bodyB = [&] { order.push_back(2); };
    // With equal priorities and A spawned first, A would be expected to run first; the recorded
    // order 2, 1 therefore comes from the priority changes.
    ASSERT_EQ(spawn(&bodyA, 0x38, 0, a), 0);
    ASSERT_EQ(spawn(&bodyB, 0x38, 0, b), 0);
    // B goes ahead of A, and ahead of main, which it now outranks: it runs at once.
    EXPECT_EQ(setPriority(b, 0x2F), 0);
    EXPECT_EQ(order, std::vector<int>{2});
    EXPECT_EQ(readOut(0x0B, b, p), 0);
    EXPECT_EQ(p, 0x2Fu) << "an ended thread keeps its last priority";
    // Main lowers itself below A: A runs before main's call returns.
    EXPECT_EQ(setPriority(kCurThread, 0x39), 0);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
  });
}

TEST(QueryMemory, NamesTheRunOfPagesOrTheGapAroundAnAddress) {
  runToTheEnd([] {
    auto heap = svc(0x01, {3, 0x08000000, 0, 0x3000, 3});
    ASSERT_EQ(heap.sword(0), 0);
    // Starts where the first allocation ends, at 0x08000000 + 0x3000, so the query should report a
    // single run of 0x4000 bytes.
    ASSERT_EQ(svc(0x01, {3, 0x08003000, 0, 0x1000, 3}).sword(0), 0);
    // An address need not be page aligned or lie at the start of a run: 0x1FF81000 is the second
    // page of its run, and the answer still begins at 0x1FF80000. A gap is reported with
    // permission 0 and state 0.
    struct Case {
      const char* what;
      uint32_t addr, base, size, perm, state;
    } cases[] = {
        {"two heap allocations, one run", 0x08003ABC, 0x08000000, 0x4000, 3, 5},
        {"the gap up to the loader's page", 0x08004000, 0x08004000, 0x1E800000 - 0x08004000, 0, 0},
        {"the shared page, read-only", 0x1FF81000, 0x1FF80000, 0x2000, 1, 3},
        {"VRAM", 0x1F100000, 0x1F000000, 0x00600000, 3, 3},
    };
    for (const Case& c : cases) {
      // The address goes in r2; base, size, permission and state come back in words 1 to 4.
      auto r = svc(0x02, {0, 0, c.addr});
      EXPECT_EQ(r.sword(0), 0) << c.what;
      EXPECT_EQ(r.word(1), c.base) << c.what;
      EXPECT_EQ(r.word(2), c.size) << c.what;
      EXPECT_EQ(r.word(3), c.perm) << c.what;
      EXPECT_EQ(r.word(4), c.state) << c.what;
    }
  });
}

}  // namespace
}  // namespace quill::test
