// The address arbiter: sleeping on a word, signalling some or all sleepers, time-outs.
#include <gtest/gtest.h>

#include "sim/kernel/result_codes.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;

// Starts `n` threads of priority 0x31 that each sleep on `word` and count themselves when
// woken; returns once all of them sleep.
struct Sleepers {
  int woken = 0;
  std::vector<uint32_t> handles;
  std::function<void()> body;

  void start(int n, uint32_t arbiter, int32_t* word) {
    // The body captures this and raises woken after start has returned, so the Sleepers object
    // must outlive its threads.
    body = [this, arbiter, word] {
      EXPECT_EQ(arbitrate(arbiter, word, kWaitIfLessThan, 0), 0);
      ++woken;
    };
    handles.resize(static_cast<size_t>(n));
    for (uint32_t& h : handles) EXPECT_EQ(spawn(&body, 0x31, 0, h), 0);
    settle();
  }
  // Lets every lower-priority thread run until it waits.
  static void settle() {
    uint32_t ev;
    createEvent(kSticky, ev);
    // Nobody signals this event, so the wait always runs into its time-out; meanwhile the caller
    // sleeps and gives the core to lower-priority threads.
    waitOne(ev, 1000);
    closeHandle(ev);
  }
};

TEST(Arbiter, WaitReturnsAtOnceUnlessTheWordIsBelowTheValue) {
  runOnKernel([] {
    uint32_t arb;
    ASSERT_EQ(createArbiter(arb), 0);
    int32_t word = 5;
    // The word is 5 and 5 is not below 5, so this returns 0 without sleeping; with 6 below, the
    // thread sleeps until the time-out.
    EXPECT_EQ(arbitrate(arb, &word, kWaitIfLessThan, 5), 0);
    EXPECT_EQ(arbitrate(arb, &word, kWaitIfLessThanTimeout, 6, 1000), rc::kTimeout);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(arbitrate(arb, &word, kDecrementAndWaitIfLessThanTimeout, 6, 1000), rc::kTimeout);
    EXPECT_EQ(word, 4) << "the decrementing wait lowers the word before it sleeps";
  });
}

TEST(Arbiter, ATimeOutOfZeroOnlyTestsTheWordAndNeverSleeps) {
  runOnKernel([] {
    uint32_t arb, t;
    createArbiter(arb);
    static bool lowRan;
    // Reset by hand because a static keeps its value if the test is repeated in one process.
    lowRan = false;
    std::function<void()> low = [] { lowRan = true; };
    ASSERT_EQ(spawn(&low, 0x31, 0, t), 0);  // ready, but main keeps the core unless it sleeps
    int32_t word = 5;
    for (uint32_t type : {kWaitIfLessThanTimeout, kDecrementAndWaitIfLessThanTimeout})
      EXPECT_EQ(arbitrate(arb, &word, type, 6, 0), rc::kTimeout);
    // Of the two waits only the decrementing one changes the word, so it goes from 5 to 4 even
    // though neither sleeps.
    EXPECT_EQ(word, 4);
    EXPECT_FALSE(lowRan) << "a zero time-out slept and gave the core away";
    // Now main does sleep, which lets the low thread run and end before the test returns.
    waitOne(t, kForever);
  });
}

TEST(Arbiter, SignalWakesAsManyAsAskedAndMinusOneWakesAll) {
  runOnKernel([] {
    uint32_t arb;
    createArbiter(arb);
    int32_t word = -1;
    Sleepers s;
    s.start(3, arb, &word);
    EXPECT_EQ(s.woken, 0);
    EXPECT_EQ(arbitrate(arb, &word, kSignal, 1), 0);
    Sleepers::settle();
    EXPECT_EQ(s.woken, 1);
    // It holds the same value as word, so only the address can tell the two apart.
    int32_t other = -1;
    EXPECT_EQ(arbitrate(arb, &other, kSignal, -1), 0);  // another address: nobody
    Sleepers::settle();
    EXPECT_EQ(s.woken, 1);
    EXPECT_EQ(arbitrate(arb, &word, kSignal, -1), 0);
    Sleepers::settle();
    // One sleeper was woken by the first signal and the other two by this one.
    EXPECT_EQ(s.woken, 3);
  });
}

TEST(Arbiter, SignalWakesTheHighestPriorityFirst) {
  std::vector<int> order;
  runOnKernel([&] {
    uint32_t arb, a, b;
    createArbiter(arb);
    int32_t word = -1;
    std::function<void()> low = [&] {
      arbitrate(arb, &word, kWaitIfLessThan, 0);
      order.push_back(0x3A);
    };
    std::function<void()> high = [&] {
      arbitrate(arb, &word, kWaitIfLessThan, 0);
      order.push_back(0x31);
    };
    // The low-priority thread is started first, so waking in order of arrival would record 0x3A
    // first; a lower number means a higher priority.
    spawn(&low, 0x3A, 0, a);
    spawn(&high, 0x31, 0, b);
    Sleepers::settle();
    arbitrate(arb, &word, kSignal, 1);
    Sleepers::settle();
    EXPECT_EQ(order, std::vector<int>{0x31});
    arbitrate(arb, &word, kSignal, 1);
    uint32_t both[] = {a, b};
    int32_t index;
    // Waits for both threads to end, so both entries are in order before it is compared outside
    // the run.
    waitMany(both, 2, true, kForever, index);
  });
  EXPECT_EQ(order, (std::vector<int>{0x31, 0x3A}));
}

}  // namespace
}  // namespace quill::test
