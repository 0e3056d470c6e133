// Bad requests get the console's error results, and the simulator keeps running.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "sim/kernel/result_codes.h"
#include "sim/kernel/run_status.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;

// Every call in the table runs while the array is being built, in row order, so the loop further
// down only compares stored results. All rows expect the same error, whether the handle is zero,
// was never given out, or is open but names an object the call cannot use.
TEST(Errors, HandlesThatAreClosedMissingOrOfTheWrongKind) {
  runOnKernel([] {
    uint32_t ev, arb;
    createEvent(kSticky, ev);
    createArbiter(arb);
    int32_t word = 0;
    struct Case {
      const char* what;
      int32_t result;
    } cases[] = {
        {"signal handle 0", signalEvent(0)},
        {"signal an arbiter", signalEvent(arb)},
        {"signal the current thread", signalEvent(0xFFFF8000)},
        {"wait on an arbiter", waitOne(arb, 0)},
        {"wait on a made-up handle", waitOne(0x12345, 0)},
        {"arbitrate with an event", arbitrate(ev, &word, kSignal, 1)},
        {"close a made-up handle", closeHandle(0x7FFF1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, rc::kInvalidHandle) << c.what;

    // Call 0x27 takes the handle to duplicate in r1 and gives the new handle back in r1.
    uint32_t dup = svc(0x27, {0, ev}).word(1);
    EXPECT_EQ(closeHandle(ev), 0);
    EXPECT_EQ(closeHandle(ev), rc::kInvalidHandle) << "closed twice";
    EXPECT_EQ(signalEvent(ev), rc::kInvalidHandle) << "signal after close";
    EXPECT_EQ(signalEvent(dup), 0) << "the duplicate keeps the event alive";

    // The new event is created after ev was closed, so it may take the slot ev had. Its handle
    // must still differ, or a stale copy of ev would act on an object it was never given for.
    uint32_t reused;
    createEvent(kSticky, reused);
    EXPECT_NE(reused, ev) << "a reused slot gets a new handle value";
  });
}

// Each row breaks one rule and keeps the other arguments valid, so the result shows which check
// refused the call. The two priorities get different errors: 0x40 is out of range, while 0x10 is a
// priority this process may not use.
TEST(Errors, BadArgumentsAndUnknownCalls) {
  runOnKernel([] {
    uint32_t h, arb;
    createArbiter(arb);
    int32_t words[2] = {0, 0};
    // An int32_t array is aligned to 4 bytes, so adding 2 gives an address that is never a
    // multiple of 4.
    auto* misaligned = reinterpret_cast<int32_t*>(reinterpret_cast<uintptr_t>(words) + 2);
    std::function<void()> nothing = [] {};
    struct Case {
      const char* what;
      int32_t result, expected;
    } cases[] = {
        {"reset type 3", createEvent(3, h), rc::kInvalidEnumValue},
        {"arbitration type 5", arbitrate(arb, words, 5, 0), rc::kInvalidEnumValue},
        {"misaligned word", arbitrate(arb, misaligned, kSignal, 1), rc::kMisalignedAddress},
        {"priority 0x40", spawn(&nothing, 0x40, 0, h), rc::kOutOfRange},
        {"priority 0x10", spawn(&nothing, 0x10, 0, h), rc::kNotAuthorized},
        {"processor 2", spawn(&nothing, 0x30, 2, h), rc::kInvalidProcessorId},
        {"info type 7", svc(0x2A, {0, 7, 0}).sword(0), rc::kInvalidEnumValue},
        {"65 handles",
         [] {
           // All 65 handles are 0, which on its own would be an invalid handle. Getting
           // kOutOfRange shows that the count is checked before any handle is looked up.
           int32_t i;
           uint32_t hs[65] = {};
           return waitMany(hs, 65, false, 0, i);
         }(),
         rc::kOutOfRange},
        {"unknown call 0x7E", svc(0x7E, {}).sword(0), rc::kNotImplemented},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  });
}

// The parked threads have a lower priority than the main thread and share core 0 with it, so none
// of them can end while the loop is still creating more.
TEST(Errors, TooManyThreadsAreRefused) {
  runOnKernel([] {
    std::function<void()> park = [] {
      uint32_t ev;
      createEvent(kSticky, ev);
      waitOne(ev, 1'000'000);
    };
    uint32_t handles[64];
    int32_t count = 0, res = 0;
    // The bound of 64 keeps the loop inside handles even if the kernel never refuses a thread.
    while (res == 0 && count < 64) {
      res = spawn(&park, 0x31, 0, handles[count]);
      if (res == 0) ++count;
    }
    EXPECT_EQ(res, rc::kOutOfThreads);
    EXPECT_EQ(count, 31) << "32 threads with the main one";
    int32_t index;
    EXPECT_EQ(waitMany(handles, count, true, kForever, index), 0);
    uint32_t again;
    // None of the 31 handles has been closed yet, so it is the end of a thread that frees its
    // place, not the closing of its handle.
    EXPECT_EQ(spawn(&park, 0x31, 0, again), 0) << "ended threads give their place back";
    // The thread runs park through a pointer, so the body must not return before the thread has
    // ended.
    EXPECT_EQ(waitOne(again, kForever), 0);
  });
}

// The same bad address is used under both settings: with endOnBadAddress off the call returns an
// error and the body goes on, with it on the run stops.
TEST(Errors, AnAddressOutsideTheProcessIsRefusedAndEndsTheRun) {
  std::vector<int32_t> results;
  const KernelRun kept = runOnKernel(
      [&] {
        uint32_t arb;
        createArbiter(arb);
        results.push_back(svc(0x3D, {0x00001000, 4}).sword(0));
        // The address is aligned and can be read, so only the missing right to write makes the
        // kernel refuse it.
        results.push_back(
            arbitrate(arb, reinterpret_cast<int32_t*>(uintptr_t{0x1FF80000}), kSignal, 1));
        results.push_back(svc(0x3D, {reinterpret_cast<uintptr_t>("ok"), 2}).sword(0));
      },
      {.endOnBadAddress = false});
  EXPECT_EQ(results, (std::vector<int32_t>{rc::kInvalidPointer, rc::kInvalidPointer, 0}))
      << "a read-only word cannot be arbitrated";
  EXPECT_EQ(kept.end.status, sim::kEnded);
  // The refused string leaves no entry, not even an empty one.
  EXPECT_EQ(kept.debug, std::vector<std::string>{"ok"});

  const KernelRun ended = runOnKernel([] { svc(0x3D, {0x00001000, 4}); });
  EXPECT_EQ(ended.end.status, sim::kBadAddress);
  EXPECT_NE(ended.end.message.find("debug string 0x1000"), std::string::npos) << ended.end.message;
}

// On the console every register is 32 bits: a value with any of bits 32-63 set can only be a
// host pointer that does not fit, and cut down it would name another address.
struct WideRegister {
  const char* names;  // what the refusal says
  uint32_t number;
  std::vector<uintptr_t> registers;
};
const uintptr_t kFar = uintptr_t{1} << 32 | 0x1000;  // 0x1000 once cut: no process memory either
// Each names entry gives the register holding the wide value, counted from r0: in the SignalEvent
// row kFar is the eighth value, so r7, which that call has no use for. The 0x7E row shows that
// registers are checked before the call number, since an unknown call would otherwise give
// kNotImplemented.
const WideRegister kWideRegisters[] = {
    {"svc OutputDebugString r0 0x100001000", 0x3D, {kFar, 4}},
    {"svc ArbitrateAddress r1", 0x22, {0, kFar, 0, 1}},
    {"svc CreateThread r2", 0x08, {0x30, 0, kFar, 0, 0}},  // an argument the kernel never reads
    {"svc SignalEvent r7", 0x18, {0, 0, 0, 0, 0, 0, 0, kFar}},
    {"svc 0x7e r0", 0x7E, {kFar}},
};

TEST(Errors, ARegisterThatDoesNotFit32BitsIsRefusedAtTheEntry) {
  std::vector<sim::Registers> outs;
  const KernelRun kept = runOnKernel(
      [&] {
        for (const WideRegister& c : kWideRegisters) outs.push_back(svc(c.number, c.registers));
      },
      {.endOnBadAddress = false});
  ASSERT_EQ(outs.size(), std::size(kWideRegisters));
  for (size_t i = 0; i < outs.size(); ++i) {
    EXPECT_EQ(outs[i].sword(0), rc::kInvalidPointer) << kWideRegisters[i].names;
    // A refused call hands back zeros in r1 to r7, so no half of a wide value comes back to the
    // caller.
    for (int r = 1; r < 8; ++r) EXPECT_EQ(outs[i].r[r], 0u) << kWideRegisters[i].names;
  }
  EXPECT_EQ(kept.end.status, sim::kEnded);
  // The message is built only when the check fails, and then the log has a first entry, so front()
  // is never called on an empty log.
  EXPECT_TRUE(kept.log.empty()) << "no call reached its handler: " << kept.log.front();

  for (const WideRegister& c : kWideRegisters) {
    const KernelRun ended = runOnKernel([&] {
      svc(c.number, c.registers);
      ADD_FAILURE() << "the run should have ended";
    });
    EXPECT_EQ(ended.end.status, sim::kBadAddress) << c.names;
    EXPECT_NE(ended.end.message.find(c.names), std::string::npos) << ended.end.message;
    EXPECT_NE(ended.end.message.find("does not fit 32 bits"), std::string::npos);
  }
}

TEST(Errors, ADebugStringIsCheckedBeforeAnythingIsCopied) {
  static const char kText[] = "text";
  static char longText[5000];
  std::memset(longText, 'x', sizeof longText);
  std::vector<int32_t> results;
  // A string sized by the length word before the range is checked would take 2 GiB of
  // memory, which the process's peak resident size shows.
  const auto peakKiB = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this figure in KiB. It is a peak and never falls, so the difference of two
    // readings shows only growth beyond the earlier peak.
    return static_cast<size_t>(usage.ru_maxrss);
  };
  size_t grewKiB = 0;
  const KernelRun run = runOnKernel(
      [&] {
        const size_t before = peakKiB();
        results.push_back(svc(0x3D, {reinterpret_cast<uintptr_t>(kText), 0x7FFFFFFF}).sword(0));
        // Read before the second call, so that the accepted string does not count.
        grewKiB = peakKiB() - before;
        results.push_back(
            svc(0x3D, {reinterpret_cast<uintptr_t>(longText), sizeof longText}).sword(0));
      },
      {.endOnBadAddress = false});
  EXPECT_EQ(results, (std::vector<int32_t>{rc::kInvalidPointer, 0}));
  // 64 << 10 KiB is 64 MiB: room for unrelated growth, yet far below the 2 GiB that 0x7FFFFFFF
  // bytes would need.
  EXPECT_LT(grewKiB, size_t{64} << 10) << "a refused string took " << grewKiB << " KiB";
  ASSERT_EQ(run.debug.size(), 1u);
  // A string that is valid but too long is accepted with result 0 and cut: of the 5000 bytes the
  // first 4096 are kept, and the note after them gives both sizes.
  EXPECT_EQ(run.debug[0], std::string(4096, 'x') + " [cut: 4096 of 5000 bytes]");

  const KernelRun ended = runOnKernel([] {
    svc(0x3D, {reinterpret_cast<uintptr_t>(kText), 0x7FFFFFFF});
  });
  EXPECT_EQ(ended.end.status, sim::kBadAddress);
  EXPECT_NE(ended.end.message.find("debug string"), std::string::npos) << ended.end.message;
}

TEST(Errors, BreakEndsTheRunWithItsReason) {
  const KernelRun run = runOnKernel([] {
    svc(0x3C, {1});
    ADD_FAILURE() << "svcBreak must not return";
  });
  EXPECT_EQ(run.end.status, sim::kBreak);
  EXPECT_NE(run.end.message.find("USERBREAK_ASSERT"), std::string::npos);
}

}  // namespace
}  // namespace quill::test
