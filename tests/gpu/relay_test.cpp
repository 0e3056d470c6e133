// The interrupt relay: the event thread draining the ring, gspWaitForEvent's two forms, the
// relay's start and stop, and runs paced by the vertical blank.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/services/gspgpu.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "sim/hw/vblank.h"
#include "sim/kernel/run_status.h"
#include "tests/gpu/gsp_guest.h"
#include "tests/ipc/ipc_guest.h"
#include "tests/support/guest.h"

namespace {

using gsptest::hardware;
using ipctest::kernelCallsOf;
using ::testing::IsEmpty;

constexpr s64 kMillisecond = 1000000;
constexpr Result kOutOfHandles = static_cast<Result>(0xD8600413);
constexpr Result kNoEventThread = static_cast<Result>(0xD86007F3);

uint64_t frame() {
  return hardware().vblank.frame();
}

// How many more handles the process's table takes.
int freeHandles() {
  std::vector<Handle> events;
  Handle h;
  while (svcCreateEvent(&h, RESET_ONESHOT) == 0) events.push_back(h);
  for (Handle e : events) svcCloseHandle(e);
  return static_cast<int>(events.size());
}

// A relay queue the test writes itself, in the process's own memory, woken by its own event:
// no service pushes anything into it.
struct OwnQueue {
  alignas(0x40) u8 shared[0x200] = {};
  Handle event = 0;

  void put(u8 index, u8 cur, std::initializer_list<u8> entries) {
    u8* queue = shared + 0x40 * index;
    u8 i = cur;
    for (u8 e : entries) queue[0xC + i++ % 52] = e;
    const u32 header = cur | static_cast<u32>(entries.size()) << 8;
    __atomic_store_n(reinterpret_cast<u32*>(queue), header, __ATOMIC_SEQ_CST);
  }
  u32 header(u8 index) { return gsptest::header(shared + 0x40 * index); }
};

TEST(GspRelay, WaitForEventWithNextEventTrueWaitsForALaterOccurrence) {
  gsptest::runApp({}, [] {
    gsptest::Client c = gsptest::connect();
    ASSERT_EQ(gspInitEventHandler(c.event, c.shared, c.index), 0);

    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
    const uint64_t f = frame();
    svcSleepThread(20 * kMillisecond);  // one vertical blank passes and stays pending
    ASSERT_EQ(frame(), f + 1);
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
    EXPECT_EQ(frame(), f + 2) << "the pending occurrence must be discarded";

    svcSleepThread(20 * kMillisecond);
    ASSERT_EQ(frame(), f + 3);
    gspWaitForEvent(GSPGPU_EVENT_VBlank1, false);
    EXPECT_EQ(frame(), f + 3) << "a pending occurrence must end the wait at once";
    gspWaitForEvent(GSPGPU_EVENT_VBlank1, false);
    EXPECT_EQ(frame(), f + 4) << "the event must be cleared on return";

    for (unsigned id : {7u, 8u, 255u}) {
      EXPECT_THAT(kernelCallsOf([&] { gspWaitForEvent(static_cast<GSPGPU_Event>(id), true); }),
                  IsEmpty());
    }
    gspExitEventHandler();
    gsptest::disconnect(c);
  });
}

TEST(GspRelay, OutOfRangeEntriesAreConsumedWithoutASignal) {
  gsptest::runApp({}, [] {
    static OwnQueue q;
    ASSERT_EQ(svcCreateEvent(&q.event, RESET_ONESHOT), 0);
    ASSERT_EQ(gspInitEventHandler(q.event, q.shared, 1), 0);
    q.put(1, 50, {9, 7, GSPGPU_EVENT_VBlank0, 255});
    const std::vector<std::string> calls = kernelCallsOf([] {
      svcSignalEvent(q.event);
      svcSleepThread(kMillisecond);  // the event thread runs
    });
    EXPECT_EQ(q.header(1) & 0xFFFF, 2u) << "drained across the wrap: cur 2, count 0";
    // The test's own signal, and one relayed interrupt.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SignalEvent"), 2);
    EXPECT_THAT(kernelCallsOf([] { gspWaitForEvent(GSPGPU_EVENT_VBlank0, false); }),
                testing::ElementsAre("WaitSynchronization1", "ClearEvent"));
    gspExitEventHandler();
    svcCloseHandle(q.event);
  });
}

TEST(GspRelay, ExitEndsTheThreadWithoutAnInterruptAndClosesTheEvents) {
  gsptest::runApp({}, [] {
    static OwnQueue q;
    ASSERT_EQ(svcCreateEvent(&q.event, RESET_ONESHOT), 0);
    const int before = freeHandles();
    ASSERT_EQ(gspInitEventHandler(q.event, q.shared, 0), 0);
    EXPECT_EQ(freeHandles(), before - 8) << "seven events and the thread";
    svcSleepThread(kMillisecond);  // the thread waits for the relay event
    gspExitEventHandler();         // never returns unless the thread ended
    EXPECT_EQ(freeHandles(), before);
    EXPECT_EQ(svcWaitSynchronization(q.event, 0), static_cast<Result>(0x09401BFE))
        << "the wake-up was consumed by the thread; the relay event stays open";
    svcCloseHandle(q.event);
  });
}

TEST(GspRelay, AFailedStartLeavesNothingBehind) {
  gsptest::runApp({}, [] {
    static OwnQueue q;
    ASSERT_EQ(svcCreateEvent(&q.event, RESET_ONESHOT), 0);

    // Room for three of the seven events: those three are closed again.
    std::vector<Handle> filler;
    for (int n = freeHandles() - 3; n > 0; n--) {
      Handle h;
      svcCreateEvent(&h, RESET_ONESHOT);
      filler.push_back(h);
    }
    std::vector<std::string> calls;
    calls =
        kernelCallsOf([] { EXPECT_EQ(gspInitEventHandler(q.event, q.shared, 0), kOutOfHandles); });
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateThread"), 0);
    EXPECT_EQ(freeHandles(), 3);
    for (Handle h : filler) svcCloseHandle(h);

    // No memory left for the thread: the events go again, and the failure is reported
    // rather than a relay that would never signal.
    const int before = freeHandles();
    std::vector<void*> blocks;
    blocks.reserve(1024);  // no room to grow once the heap is spent
    for (size_t size = 0x100000; size >= 16; size /= 2) {
      while (void* p = std::malloc(size)) blocks.push_back(p);
    }
    EXPECT_EQ(gspInitEventHandler(q.event, q.shared, 0), kNoEventThread);
    for (void* p : blocks) std::free(p);
    EXPECT_EQ(freeHandles(), before);
    svcCloseHandle(q.event);
  });
}

// Ten seconds without a thread running is a deadlock; a frame loop waiting for the vertical
// blank is not one, however long it runs.
TEST(GspRelay, AFrameLoopOutlivesTheDeadlockLimit) {
  gsptest::runApp({}, [] {
    gsptest::Client c = gsptest::connect();
    ASSERT_EQ(gspInitEventHandler(c.event, c.shared, c.index), 0);
    const uint64_t start = frame();
    constexpr uint64_t kFrames = 660;  // 11 seconds
    for (uint64_t i = 0; i < kFrames; i++) gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
    EXPECT_EQ(frame(), start + kFrames);
    EXPECT_GE(svcGetSystemTick(), quill::sim::VBlank::tickOfFrame(start + kFrames));
    EXPECT_EQ(quill::sim::VBlank::tickOfFrame(5983), 100 * 268123480ull) << "59.83 Hz";
    gspExitEventHandler();
    gsptest::disconnect(c);
  });
}

// The vertical blank keeps coming and fills the registered client's ring, but nothing it
// brings wakes the one thread: still a deadlock.
TEST(GspRelay, AThreadNoVerticalBlankWakesIsStillDeadlocked) {
  quill::sim::RunOptions options;
  options.attachHardware = [](quill::sim::Hardware&) {};
  const quill::sim::RunResult result = quill::test::runGuest(options, [](int, char**) {
    srvInit();
    gspInit();
    Handle relay, block, never;
    u8 index;
    svcCreateEvent(&relay, RESET_ONESHOT);
    GSPGPU_RegisterInterruptRelayQueue(relay, 1, &block, &index);
    svcCreateEvent(&never, RESET_ONESHOT);
    svcWaitSynchronization(never, -1);
    return 0;
  });
  EXPECT_EQ(result.status, quill::sim::kDeadlock) << result.message;
}

}  // namespace
