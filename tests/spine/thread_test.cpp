// Threads: the single allocation and its layout, the thread's variables, exit codes, joining
// and freeing, the limits that make creation fail, and detached threads releasing themselves.
#include <gtest/gtest.h>

#include <atomic>

#include "source/internal.h"
#include "tests/spine/spine_test.h"

namespace {

using spine::callsBetween;
using spine::mark;
using spine::names;

// One millisecond in nanoseconds, the unit that kernel waits, and so the timeouts here, are
// counted in.
constexpr s64 kOneMs = 1000000;

// What a new thread finds in its own variables.
struct SeenByThread {
  // The starting values differ from what the test expects, so a thread that never ran cannot pass
  // the comparisons.
  u32 magic = 0;
  Thread self = nullptr;
  struct _reent* reent = nullptr;
  void* tlsTp = nullptr;
  FILE* out = nullptr;
};

// Runs on the new thread and writes through `arg` into the creator's local variable, which stays
// valid because the creator joins before it reads or leaves.
void lookAround(void* arg) {
  auto* seen = static_cast<SeenByThread*>(arg);
  ThreadVars* vars = getThreadVars();
  seen->magic = vars->magic;
  seen->self = vars->thread_ptr;
  seen->reent = vars->reent;
  seen->tlsTp = vars->tls_tp;
  seen->out = __vexo_get_reent()->_stdout;
}

TEST(Thread, OneAllocationHoldsRecordStackAndThreadLocalBlock) {
  SeenByThread seen;
  Thread thread = nullptr;
  ptrdiff_t stackTopOffset = 0;
  void* stackTop = nullptr;
  FILE* creatorOut = nullptr;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    creatorOut = __vexo_get_reent()->_stdout;
    // 0x1001 is deliberately not a multiple of 8, so the offset measured below also shows the
    // rounding.
    thread = threadCreate(lookAround, &seen, 0x1001, 0x31, 0, false);
    // Both values are taken before threadFree, because the record they come from is gone
    // afterwards.
    stackTop = thread->stacktop;
    stackTopOffset = static_cast<u8*>(thread->stacktop) - reinterpret_cast<u8*>(thread);
    threadJoin(thread, U64_MAX);
    threadFree(thread);
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(THREAD_RECORD_SIZE % 8, 0u);
  // The stack follows the record directly: 0x1001 rounds up to 0x1008, and the top lies that far
  // past the record's end.
  EXPECT_EQ(stackTopOffset, static_cast<ptrdiff_t>(THREAD_RECORD_SIZE + 0x1008));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stackTop) % 8, 0u);
  EXPECT_EQ(seen.magic, THREADVARS_MAGIC);
  EXPECT_EQ(seen.self, thread);
  EXPECT_EQ(seen.reent, &thread->reent);
  // The thread pointer stands 8 bytes before the thread-local block, the header size that the ARM
  // ELF rules for thread-local storage prescribe.
  EXPECT_EQ(seen.tlsTp, static_cast<u8*>(stackTop) - 8);
  // A new thread starts with its creator's stdout, not with a stream of its own.
  EXPECT_EQ(seen.out, creatorOut);
  EXPECT_NE(seen.out, nullptr);
}

TEST(Thread, SizesBeyond32BitsGiveNullWithoutAnyKernelCall) {
  static const char kBegin[] = "begin", kEnd[] = "end";
  // The sizes need a 64-bit size_t. For the first, rounding up to a multiple of 8 gives 0xFFFFFFF9
  // + 7 = 0x100000000, one more than 32 bits can hold.
  const size_t sizes[] = {
      0xFFFFFFF9,  // rounding up overflows
      0xFFFFFFFF,
      size_t{0x100000000} - THREAD_RECORD_SIZE,  // rounded size plus the record overflows
      size_t{0x100000000},                       // more than 32 bits to begin with
  };
  std::vector<Thread> made;
  auto run = spine::runTraced({}, [&](int, char**) {
    mark(kBegin);
    for (size_t size : sizes) {
      Thread thread = threadCreate(lookAround, nullptr, size, 0x30, 0, false);
      // Declared after threadCreate, so the creation itself runs outside its scope; it covers only
      // the push_back, which may allocate.
      quill::test::HostMemory host;  // the test keeps the vector
      made.push_back(thread);
    }
    mark(kEnd);
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(made, std::vector<Thread>(std::size(sizes), nullptr));
  // A null thread could also come from the kernel refusing; the empty list shows that the size was
  // turned down before any call.
  EXPECT_TRUE(callsBetween(run.calls, kBegin, kEnd).empty());
}

void returnAtOnce(void*) {}

// threadExit does not return, so the code 7 comes from here and not from the path a returning
// entry takes.
void exitWithSeven(void*) {
  threadExit(7);
}

struct EndingCase {
  const char* name;
  ThreadFunc entry;
  int rc;
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class ThreadEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(ThreadEnding, LeavesItsExitCodeForTheJoiner) {
  int rc = -1;
  bool finished = false;
  Handle handle = 0;
  Result closedAgain = 0;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    Thread thread = threadCreate(GetParam().entry, nullptr, 0x1000, 0x30, 0, false);
    // Copied while the record exists, because the handle is needed again after threadFree.
    handle = threadGetHandle(thread);
    EXPECT_EQ(threadJoin(thread, U64_MAX), 0);
    // The exit code and the flag live in the record, so they can be read only between the join and
    // the free.
    rc = threadGetExitCode(thread);
    finished = (thread->flags & THREAD_FINISHED) != 0;
    threadFree(thread);
    closedAgain = svcCloseHandle(handle);
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(rc, GetParam().rc);
  EXPECT_TRUE(finished);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(closedAgain, spine::kInvalidHandle);  // threadFree closed it
}

INSTANTIATE_TEST_SUITE_P(Thread, ThreadEnding,
                         testing::Values(EndingCase{"EntryReturns", returnAtOnce, 0},
                                         EndingCase{"ThreadExit", exitWithSeven, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shared by the tests that block threads. Each creates it before the first thread that waits on it
// and closes it after the last one is joined.
Handle gGate;

void waitAtGate(void*) {
  svcWaitSynchronization(gGate, -1);
}

TEST(Thread, JoinWaitsOnlyForThreadsStillRunning) {
  static const char kNull[] = "null", kFinished[] = "finished", kDone[] = "done";
  // Each result starts at a value its check rejects: -1 where 0 is expected, 0 where a timeout is.
  Result joinNull = -1, joinFinished = -1, joinTimedOut = 0, joinReleased = -1;
  Result waitWhileRunning = 0;
  auto run = spine::runTraced({}, [&](int, char**) {
    // A sticky event stays signalled, so one signal releases every waiter, including one that
    // arrives late.
    svcCreateEvent(&gGate, RESET_STICKY);
    Thread quick = threadCreate(returnAtOnce, nullptr, 0x1000, 0x31, 0, false);
    Thread blocked = threadCreate(waitAtGate, nullptr, 0x1000, 0x31, 0, false);
    spine::sleepFor(kOneMs);  // `quick` ends, `blocked` waits at the gate

    mark(kNull);
    joinNull = threadJoin(nullptr, U64_MAX);
    mark(kFinished);
    joinFinished = threadJoin(quick, U64_MAX);
    mark(kDone);

    joinTimedOut = threadJoin(blocked, kOneMs);
    // Freeing a thread that still runs would pull its record from under it: nothing happens.
    threadFree(blocked);
    // A zero timeout only polls. Getting kTimeout shows that the handle is still open and the
    // thread still running, so the free before it released nothing.
    waitWhileRunning = svcWaitSynchronization(threadGetHandle(blocked), 0);
    svcSignalEvent(gGate);
    joinReleased = threadJoin(blocked, U64_MAX);
    threadFree(quick);
    threadFree(blocked);
    svcCloseHandle(gGate);
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(joinNull, 0);
  EXPECT_EQ(joinFinished, 0);
  EXPECT_TRUE(callsBetween(run.calls, kNull, kFinished).empty());
  EXPECT_TRUE(callsBetween(run.calls, kFinished, kDone).empty());
  EXPECT_EQ(joinTimedOut, spine::kTimeout);
  EXPECT_EQ(waitWhileRunning, spine::kTimeout);
  EXPECT_EQ(joinReleased, 0);
}

TEST(Thread, RefusedCreationLeavesNothingBehind) {
  // Non-null starting values, so that the null checks pass only if threadCreate really returned
  // null.
  Thread badPriority = reinterpret_cast<Thread>(1), badProcessor = reinterpret_cast<Thread>(1);
  int created = 0;
  bool limitReached = false;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    // Applications may use priorities 0x18 to 0x3F, so 0x10 is refused; the next call has a valid
    // priority but asks for processor 3.
    badPriority = threadCreate(returnAtOnce, nullptr, 0x1000, 0x10, 0, false);
    badProcessor = threadCreate(returnAtOnce, nullptr, 0x1000, 0x30, 3, false);

    // Threads that stay alive until the gate opens, until the kernel refuses one more.
    svcCreateEvent(&gGate, RESET_STICKY);
    std::vector<Thread> alive;
    // The bound ends the loop if the kernel never refuses; limitReached then stays false and the
    // test fails.
    while (alive.size() < 100) {
      Thread thread = threadCreate(waitAtGate, nullptr, 0x1000, 0x31, 0, false);
      if (thread == nullptr) {
        limitReached = true;
        break;
      }
      alive.push_back(thread);
    }
    created = static_cast<int>(alive.size());
    svcSignalEvent(gGate);
    for (Thread thread : alive) {
      // The join must come first, because threadFree ignores a thread that is still running.
      threadJoin(thread, U64_MAX);
      threadFree(thread);
    }
    // With the others gone, threads can be made again.
    Thread again = threadCreate(returnAtOnce, nullptr, 0x1000, 0x30, 0, false);
    EXPECT_NE(again, nullptr);
    threadJoin(again, U64_MAX);
    threadFree(again);
    svcCloseHandle(gGate);
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(badPriority, nullptr);
  EXPECT_EQ(badProcessor, nullptr);
  EXPECT_TRUE(limitReached);
  EXPECT_GT(created, 0);
}

TEST(Thread, ExitOnTheMainThreadStopsTheProcess) {
  bool after = false;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    threadExit(1);
    after = true;
    return 0;
  });
  EXPECT_TRUE(spine::panicked(result)) << result.message;
  EXPECT_FALSE(after);
}

// The process should stop inside the first call. If that call returned, the thread would end
// normally, the run would too, and the test would fail.
void askForRecord(void*) {
  __vexo_get_reent();
  svcExitThread();
}

TEST(Thread, AThreadNotMadeByThreadCreateHasNoRecordToAskFor) {
  auto result = quill::test::runGuest({}, [&](int, char**) {
    Handle raw = 0;
    // 256 bytes of stack. Stacks grow downwards, so the kernel is given the address just past the
    // last element.
    static u32 stack[64];
    svcCreateThread(&raw, askForRecord, nullptr, stack + 64, 0x2F, 0);
    // Keeps the main thread from ending the run before the raw thread has asked for its record.
    svcWaitSynchronization(raw, -1);
    return 0;
  });
  EXPECT_TRUE(spine::panicked(result)) << result.message;
}

// A thread made directly by the kernel call has no wrapper to return into, so it must end itself.
void endAtOnce(void*) {
  svcExitThread();
}

// Every register is a 32-bit word: a negative number (the process's default processor, -2)
// must not reach the kernel sign-extended, where it would be a host pointer that does not fit.
TEST(Thread, ANegativeProcessorReachesTheKernelAsA32BitWord) {
  Result created = -1;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    Handle raw = 0;
    static u32 stack[64];
    // As a 32-bit word -2 is 0xFFFFFFFE; sign-extended to 64 bits it would be 0xFFFFFFFFFFFFFFFE.
    created = svcCreateThread(&raw, endAtOnce, nullptr, stack + 64, 0x30, -2);
    svcWaitSynchronization(raw, -1);
    svcCloseHandle(raw);
    return 0;
  });
  EXPECT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(created, 0);
}

// --- Detached threads -----------------------------------------------------------------------

TEST(DetachedThread, IsReleasedOnceItsKernelThreadHasEnded) {
  static const char kReap[] = "reap", kReaped[] = "reaped";
  Handle handle = 0;
  Result closedAgain = 0;
  Thread leftOver = reinterpret_cast<Thread>(1);
  auto run = spine::runTraced({}, [&](int, char**) {
    Thread thread = threadCreate(returnAtOnce, nullptr, 0x1000, 0x31, 0, true);
    // Safe to read: the thread has a lower priority and cannot end before the main thread waits.
    handle = threadGetHandle(thread);
    spine::sleepFor(kOneMs);
    mark(kReap);
    // With null there is no thread to free, but the call still goes through the list of ended
    // detached threads.
    threadFree(nullptr);
    mark(kReaped);
    leftOver = threadReapList;
    closedAgain = svcCloseHandle(handle);
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  auto reaping = callsBetween(run.calls, kReap, kReaped);
  // The wait confirms that the kernel thread has ended, and only then is its handle closed.
  ASSERT_EQ(names(reaping), (std::vector<std::string>{"WaitSynchronization1", "CloseHandle"}));
  EXPECT_EQ(reaping[0].in[0], handle);
  EXPECT_EQ(reaping[1].in[0], handle);
  EXPECT_EQ(leftOver, nullptr);
  EXPECT_EQ(closedAgain, spine::kInvalidHandle);
}

// Atomic because threads on the other core add to it while the main thread reads it.
std::atomic<int> gDetachedRan;

void countAndEnd(void*) {
  gDetachedRan.fetch_add(1);
}

// Threads on the other core end while their creator is still between svcCreateThread and
// storing the handle; creating them releases the ones before.
TEST(DetachedThread, EndingBeforeItsHandleIsStoredIsReleasedLater) {
  // More than can be alive together, since the refusal test meets the limit before 100; the loop
  // finishes only if earlier threads are released.
  constexpr int kThreads = 200;
  gDetachedRan = 0;
  Thread leftOver = reinterpret_cast<Thread>(1);
  auto result = quill::test::runGuest({}, [&](int, char**) {
    int created = 0;
    while (created < kThreads) {
      if (threadCreate(countAndEnd, nullptr, 0x1000, 0x30, 1, true) != nullptr) {
        created++;
      } else {
        spine::sleepFor(kOneMs);  // too many still alive: let some end
      }
    }
    while (gDetachedRan.load() < kThreads) spine::sleepFor(kOneMs);
    // A thread counts itself before it ends, so a full count does not yet mean that all have gone.
    spine::sleepFor(kOneMs);  // the last ones leave the kernel
    threadFree(nullptr);
    leftOver = threadReapList;
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(gDetachedRan.load(), kThreads);
  EXPECT_EQ(leftOver, nullptr);
}

}  // namespace
