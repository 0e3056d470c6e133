// LightLock and RecursiveLock: the lock word through its states, waiters counted and woken one
// at a time, and mutual exclusion between threads on both cores.
#include <gtest/gtest.h>

#include "source/internal.h"
#include "tests/spine/spine_test.h"

namespace {

using spine::callsBetween;
using spine::mark;

constexpr s64 kOneMs = 1000000;

// Locks the tests share with their threads live in the process's memory (the image), where
// the kernel may look at them.
LightLock gLock;
RecursiveLock gRecursive;

TEST(LightLock, TryLockTakesAFreeWordAndLeavesAHeldOneAlone) {
  struct Case {
    s32 before;
    int result;
    s32 after;
  };
  const Case cases[] = {
      {1, 0, -1},   // free: taken
      {3, 0, -3},   // free with two waiters: taken, waiters kept
      {-1, 1, -1},  // held: busy, not counted as a waiter
      {-3, 1, -3},  // held with two waiters: busy
  };
  for (const Case& c : cases) {
    LightLock lock = c.before;
    EXPECT_EQ(LightLock_TryLock(&lock), c.result) << "word " << c.before;
    EXPECT_EQ(lock, c.after) << "word " << c.before;
  }
}

TEST(LightLock, UncontendedLockAndUnlockNeverEnterTheKernel) {
  static const char kBegin[] = "begin", kEnd[] = "end";
  s32 init = 0, held = 0, released = 0;
  auto run = spine::runTraced({}, [&](int, char**) {
    LightLock lock;
    mark(kBegin);
    LightLock_Init(&lock);
    init = lock;
    LightLock_Lock(&lock);
    held = lock;
    LightLock_Unlock(&lock);
    released = lock;
    RecursiveLock recursive;
    RecursiveLock_Init(&recursive);
    RecursiveLock_Lock(&recursive);
    RecursiveLock_Lock(&recursive);
    RecursiveLock_Unlock(&recursive);
    RecursiveLock_Unlock(&recursive);
    mark(kEnd);
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(init, 1);
  EXPECT_EQ(held, -1);
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(callsBetween(run.calls, kBegin, kEnd).empty());
}

// Each waiter notes the word right after taking the lock.
s32 gWordWhenTaken[2];
int gTakers;

void takeAndNote(void*) {
  LightLock_Lock(&gLock);
  gWordWhenTaken[gTakers++] = gLock;
  LightLock_Unlock(&gLock);
}

TEST(LightLock, WaitersAreCountedAndWokenOneAtATime) {
  static const char kUnlock[] = "unlock", kUnlocked[] = "unlocked";
  s32 withTwoWaiters = 0, afterRelease = 0, atEnd = 0;
  gTakers = 0;
  auto run = spine::runTraced({}, [&](int, char**) {
    LightLock_Init(&gLock);
    LightLock_Lock(&gLock);
    // Lower priority than the main thread: they run, and queue up, only while it sleeps.
    Thread a = threadCreate(takeAndNote, nullptr, 0x1000, 0x31, 0, false);
    Thread b = threadCreate(takeAndNote, nullptr, 0x1000, 0x31, 0, false);
    spine::sleepFor(kOneMs);
    withTwoWaiters = gLock;
    mark(kUnlock);
    LightLock_Unlock(&gLock);
    mark(kUnlocked);
    afterRelease = gLock;
    threadJoin(a, U64_MAX);
    threadJoin(b, U64_MAX);
    threadFree(a);
    threadFree(b);
    atEnd = gLock;
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(withTwoWaiters, -3);
  EXPECT_EQ(afterRelease, 3);
  ASSERT_EQ(gTakers, 2);
  EXPECT_EQ(gWordWhenTaken[0], -2);  // taken back from 3, one waiter left
  EXPECT_EQ(gWordWhenTaken[1], -1);
  EXPECT_EQ(atEnd, 1);

  // The release wakes exactly one waiter: ARBITRATION_SIGNAL (0) with a count of 1.
  auto release = callsBetween(run.calls, kUnlock, kUnlocked);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].name, "ArbitrateAddress");
  EXPECT_EQ(release[0].in[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&gLock)));
  EXPECT_EQ(release[0].in[2], 0u);
  EXPECT_EQ(release[0].in[3], 1u);
}

void tryFromOtherThread(void* lock) {
  auto* recursive = static_cast<RecursiveLock*>(lock);
  int busy = RecursiveLock_TryLock(recursive);
  if (busy == 0) RecursiveLock_Unlock(recursive);
  threadExit(busy);
}

// Whether another thread finds the lock busy.
bool busyForOthers(RecursiveLock* lock) {
  Thread other = threadCreate(tryFromOtherThread, lock, 0x1000, 0x30, 0, false);
  threadJoin(other, U64_MAX);
  int busy = threadGetExitCode(other);
  threadFree(other);
  return busy != 0;
}

TEST(RecursiveLock, OwnerNeedsAsManyUnlocksAsLocks) {
  std::vector<bool> busy;
  u32 ownTag = 0, tagWhileHeld = 0, depth = 0, tagAfter = 1, depthAfter = 1;
  int ownTry = 1;
  auto run = spine::runTraced({}, [&](int, char**) {
    RecursiveLock_Init(&gRecursive);
    RecursiveLock_Lock(&gRecursive);
    RecursiveLock_Lock(&gRecursive);
    ownTry = RecursiveLock_TryLock(&gRecursive);
    ownTag = static_cast<u32>(reinterpret_cast<uintptr_t>(getThreadLocalStorage()));
    tagWhileHeld = gRecursive.thread_tag;
    depth = gRecursive.counter;
    bool seen[4];
    for (int i = 0; i < 3; i++) {
      seen[i] = busyForOthers(&gRecursive);
      RecursiveLock_Unlock(&gRecursive);
    }
    tagAfter = gRecursive.thread_tag;
    depthAfter = gRecursive.counter;
    seen[3] = busyForOthers(&gRecursive);
    quill::test::HostMemory host;  // the test keeps the vector
    busy.assign(seen, seen + 4);
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(ownTry, 0);  // the owner's try nests
  EXPECT_EQ(tagWhileHeld, ownTag);
  EXPECT_EQ(depth, 3u);
  EXPECT_EQ(busy, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(tagAfter, 0u);
  EXPECT_EQ(depthAfter, 0u);
  EXPECT_EQ(gRecursive.lock, 1);
}

// --- Contention between cores -------------------------------------------------------------

constexpr int kRounds = 5000;
int gCounter;
int gInside;

void enterCriticalSection() {
  EXPECT_EQ(__atomic_exchange_n(&gInside, 1, __ATOMIC_RELAXED), 0) << "two threads inside";
  gCounter++;
  __atomic_store_n(&gInside, 0, __ATOMIC_RELAXED);
}

void countWithLightLock(void*) {
  for (int i = 0; i < kRounds; i++) {
    LightLock_Lock(&gLock);
    enterCriticalSection();
    LightLock_Unlock(&gLock);
  }
}

void countWithNestedRecursiveLock(void*) {
  for (int i = 0; i < kRounds; i++) {
    RecursiveLock_Lock(&gRecursive);
    if (RecursiveLock_TryLock(&gRecursive) != 0) ADD_FAILURE() << "owner's try failed";
    enterCriticalSection();
    RecursiveLock_Unlock(&gRecursive);
    RecursiveLock_Unlock(&gRecursive);
  }
}

struct ContentionCase {
  const char* name;
  ThreadFunc worker;
};

void PrintTo(const ContentionCase& c, std::ostream* os) {
  *os << c.name;
}

class LockContention : public testing::TestWithParam<ContentionCase> {};

// Two threads on each core: the two cores run in parallel, so the lock is really fought over.
TEST_P(LockContention, KeepsMutualExclusionAcrossBothCores) {
  constexpr int kThreads = 4;
  gCounter = 0;
  gInside = 0;
  s32 wordAtEnd = 0;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    LightLock_Init(&gLock);
    RecursiveLock_Init(&gRecursive);
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; i++) {
      threads[i] = threadCreate(GetParam().worker, nullptr, 0x1000, 0x30, i % 2, false);
      EXPECT_NE(threads[i], nullptr);
    }
    for (Thread thread : threads) {
      EXPECT_EQ(threadJoin(thread, U64_MAX), 0);
      threadFree(thread);
    }
    wordAtEnd = gLock;
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(gCounter, kThreads * kRounds);
  EXPECT_EQ(wordAtEnd, 1);
  EXPECT_EQ(gRecursive.lock, 1);
  EXPECT_EQ(gRecursive.thread_tag, 0u);
}

INSTANTIATE_TEST_SUITE_P(Locks, LockContention,
                         testing::Values(ContentionCase{"LightLock", countWithLightLock},
                                         ContentionCase{"NestedRecursiveLock",
                                                        countWithNestedRecursiveLock}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
