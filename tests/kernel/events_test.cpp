// Events, their reset types, and waits with and without time-outs.
#include <gtest/gtest.h>

#include <chrono>

#include "sim/kernel/clock.h"
#include "sim/kernel/result_codes.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;

// Each type gets a kernel of its own, so nothing carries over. A wait with time-out 0 never
// blocks, which makes it a way to read the event's state; for a one-shot event, though, a
// successful read also uses up the signal.
TEST(Events, ResetTypesDecideWhatASatisfiedWaitLeaves) {
  struct Case {
    uint32_t type;
    bool signalledAfterWait;
  };
  for (Case c : {Case{kOneShot, false}, Case{kSticky, true}}) {
    runOnKernel([&] {
      uint32_t ev;
      ASSERT_EQ(createEvent(c.type, ev), 0);
      EXPECT_EQ(waitOne(ev, 0), rc::kTimeout);
      EXPECT_EQ(signalEvent(ev), 0);
      EXPECT_EQ(waitOne(ev, 0), 0);
      EXPECT_EQ(waitOne(ev, 0), c.signalledAfterWait ? 0 : rc::kTimeout) << "type " << c.type;
      // The sticky event is still signalled here and needs the clear, while the one-shot event was
      // already reset by the first wait that succeeded.
      EXPECT_EQ(clearEvent(ev), 0);
      EXPECT_EQ(waitOne(ev, 0), rc::kTimeout);
    });
  }
}

TEST(Events, PulseWakesEveryWaiterAndDoesNotStaySignalled) {
  int woken = 0;
  runOnKernel([&] {
    uint32_t ev, a, b;
    ASSERT_EQ(createEvent(kPulse, ev), 0);
    EXPECT_EQ(signalEvent(ev), 0);  // nobody waits: the pulse is lost
    EXPECT_EQ(waitOne(ev, 0), rc::kTimeout);
    // Both threads run this one function object through a pointer, so it has to outlive them; the
    // wait for both thread handles below sees to that.
    std::function<void()> waiter = [&] {
      EXPECT_EQ(waitOne(ev, kForever), 0);
      ++woken;
    };
    // Lower priority than main: they run only once main waits.
    ASSERT_EQ(spawn(&waiter, 0x31, 0, a), 0);
    ASSERT_EQ(spawn(&waiter, 0x31, 0, b), 0);
    uint32_t sticky;
    createEvent(kSticky, sticky);
    // Nobody signals sticky, so this wait serves as a sleep of 1000 ns. Without it the pulse would
    // come before anyone waits and be lost, and both threads would wait for ever.
    waitOne(sticky, 1000);  // let both reach their wait
    EXPECT_EQ(signalEvent(ev), 0);
    uint32_t both[] = {a, b};
    int32_t index;
    EXPECT_EQ(waitMany(both, 2, true, kForever, index), 0);
    // The pulse that woke both threads leaves nothing behind for a later wait.
    EXPECT_EQ(waitOne(ev, 0), rc::kTimeout);
  });
  EXPECT_EQ(woken, 2);
}

// A smaller number is a higher priority, so 0x32 goes before 0x38. Each thread records its own
// priority once it is woken, which makes order the list of wake-ups.
TEST(Events, OneShotSignalWakesOnlyTheHighestPriorityWaiter) {
  std::vector<int> order;
  runOnKernel([&] {
    uint32_t ev, low, high, pause;
    createEvent(kOneShot, ev);
    createEvent(kSticky, pause);
    std::function<void()> lowBody = [&] {
      waitOne(ev, kForever);
      order.push_back(0x38);
    };
    std::function<void()> highBody = [&] {
      waitOne(ev, kForever);
      order.push_back(0x32);
    };
    spawn(&lowBody, 0x38, 0, low);
    spawn(&highBody, 0x32, 0, high);
    // Both threads rank below the main thread and get to their waits only while it sleeps here.
    waitOne(pause, 1000);
    signalEvent(ev);
    // The woken thread needs the core to record itself before order is checked.
    waitOne(pause, 1000);
    EXPECT_EQ(order, std::vector<int>{0x32});
    signalEvent(ev);
    uint32_t both[] = {low, high};
    int32_t index;
    waitMany(both, 2, true, kForever, index);
  });
  EXPECT_EQ(order, (std::vector<int>{0x32, 0x38}));
}

// The first tick() value is taken before the wait, so the difference holds the time-out plus the
// cost of two calls. 1'000'000'000 ns is exactly kTicksPerSecond ticks, while 1 ns is less than a
// tick and still counts as one.
TEST(Waits, TimeOutMovesVirtualTimeByExactlyTheTimeOut) {
  runOnKernel([] {
    uint32_t ev;
    createEvent(kSticky, ev);
    // Each call costs kKernelCallTicks: the wait's own, then the tick read's.
    constexpr uint64_t kTwoCalls = 2 * sim::kKernelCallTicks;
    uint64_t before = tick();
    EXPECT_EQ(waitOne(ev, 1'000'000'000), rc::kTimeout);
    EXPECT_EQ(tick() - before, sim::kTicksPerSecond + kTwoCalls);
    before = tick();
    EXPECT_EQ(waitOne(ev, 1), rc::kTimeout);
    EXPECT_EQ(tick() - before, 1 + kTwoCalls);  // rounded up to a whole tick
  });
}

TEST(Waits, NothingToWaitForReturnsAtOnceOrAtTheTimeOut) {
  runOnKernel([] {
    int32_t index = 0;
    uint64_t before = tick();
    // With no objects, "all are signalled" is already true, so even an endless wait returns at
    // once and only the two calls cost time.
    EXPECT_EQ(waitMany(nullptr, 0, true, kForever, index), 0);  // all of nothing
    EXPECT_EQ(tick() - before, 2 * sim::kKernelCallTicks);
    before = tick();
    // "Any" of no objects can never come true, so only the time-out ends this wait; with kForever
    // it would never return.
    EXPECT_EQ(waitMany(nullptr, 0, false, 1'000'000, index), rc::kTimeout);  // any of nothing
    EXPECT_GE(tick() - before, sim::kTicksPerSecond / 1000);
  });
}

TEST(Waits, InRealTimeATimeOutTakesItsTimeOnTheWallClock) {
  KernelRunOptions options;
  options.realtime = true;
  runOnKernel(
      [] {
        uint32_t ev;
        createEvent(kSticky, ev);
        const auto wallBefore = std::chrono::steady_clock::now();
        const uint64_t before = tick();
        EXPECT_EQ(waitOne(ev, 30'000'000), rc::kTimeout);
        const auto wall = std::chrono::steady_clock::now() - wallBefore;
        EXPECT_GE(wall, std::chrono::milliseconds(30));
        // The lower bound is strict, but the upper one is wide, so that a busy host does not fail
        // the test.
        EXPECT_LT(wall, std::chrono::seconds(5));
        EXPECT_GE(tick() - before, sim::nsToTicks(30'000'000));
      },
      options);
}

TEST(Waits, WaitAnyGivesTheLowestSignalledIndexAndWaitAllNeedsEveryObject) {
  runOnKernel([] {
    uint32_t ev[3];
    for (uint32_t& e : ev) createEvent(kSticky, e);
    // 99 is neither a valid index nor -1, so the -1 checked below must have come from the call.
    int32_t index = 99;
    EXPECT_EQ(waitMany(ev, 3, false, 0, index), rc::kTimeout);
    EXPECT_EQ(index, -1);
    // Index 2 is signalled before index 1, so the expected answer of 1 cannot come from the order
    // of the signals.
    signalEvent(ev[2]);
    signalEvent(ev[1]);
    EXPECT_EQ(waitMany(ev, 3, false, 0, index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(waitMany(ev, 3, true, 0, index), rc::kTimeout);
    signalEvent(ev[0]);
    EXPECT_EQ(waitMany(ev, 3, true, 0, index), 0);
  });
}

TEST(Waits, WaitAllAcquiresOneShotEventsOnlyWhenAllAreSignalled) {
  runOnKernel([] {
    uint32_t ev[2];
    for (uint32_t& e : ev) createEvent(kOneShot, e);
    signalEvent(ev[0]);
    int32_t index;
    EXPECT_EQ(waitMany(ev, 2, true, 0, index), rc::kTimeout);
    // ev[0] was ready when the wait for both timed out, and it must still be ready now.
    EXPECT_EQ(waitOne(ev[0], 0), 0) << "a failed wait-all must not consume a one-shot event";
  });
}

TEST(Waits, AThreadHandleIsSignalledWhenTheThreadEnds) {
  bool ran = false;
  runOnKernel([&] {
    uint32_t t;
    std::function<void()> body = [&] { ran = true; };
    ASSERT_EQ(spawn(&body, 0x31, 0, t), 0);
    // The new thread ranks below the main thread and has not ended yet, so its handle is not
    // signalled.
    EXPECT_EQ(waitOne(t, 0), rc::kTimeout);
    EXPECT_EQ(waitOne(t, kForever), 0);
    EXPECT_TRUE(ran);
    // An ended thread stays signalled: the wait before this one did not use the signal up.
    EXPECT_EQ(waitOne(t, 0), 0);
    EXPECT_EQ(closeHandle(t), 0);
  });
}

}  // namespace
}  // namespace quill::test
