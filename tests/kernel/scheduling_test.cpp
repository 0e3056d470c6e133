// Priorities, cores, deadlock detection and determinism.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "sim/kernel/event.h"

#include "sim/kernel/result_codes.h"
#include "sim/kernel/run_status.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;

TEST(Scheduling, AHigherPriorityThreadRunsAtOnceALowerOneWhenTheCreatorWaits) {
  std::vector<std::string> order;
  runOnKernel([&] {
    uint32_t hi, lo;
    std::function<void()> high = [&] { order.push_back("high"); };
    std::function<void()> low = [&] { order.push_back("low"); };
    ASSERT_EQ(spawn(&low, 0x31, 0, lo), 0);
    order.push_back("main after low");
    ASSERT_EQ(spawn(&high, 0x2F, 0, hi), 0);
    order.push_back("main after high");
    uint32_t both[] = {hi, lo};
    int32_t index;
    waitMany(both, 2, true, kForever, index);
  });
  EXPECT_EQ(order, (std::vector<std::string>{"main after low", "high", "main after high", "low"}));
}

TEST(Scheduling, WakingAHigherPriorityThreadYieldsToItAtTheEndOfThatCall) {
  std::vector<std::string> order;
  runOnKernel([&] {
    uint32_t ev, hi;
    createEvent(kOneShot, ev);
    std::function<void()> high = [&] {
      waitOne(ev, kForever);
      order.push_back("high woke");
    };
    ASSERT_EQ(spawn(&high, 0x2F, 0, hi), 0);  // runs at once and waits
    order.push_back("main signals");
    signalEvent(ev);
    order.push_back("main after signal");
    waitOne(hi, kForever);
  });
  EXPECT_EQ(order, (std::vector<std::string>{"main signals", "high woke", "main after signal"}));
}

TEST(Scheduling, EqualPrioritiesRunInTheOrderTheyBecameReady) {
  std::vector<int> order;
  runOnKernel([&] {
    // Kernel calls take only process memory: the stack, not the host's heap.
    std::function<void()> bodies[4];
    for (int i = 0; i < 4; ++i) bodies[i] = [&order, i] { order.push_back(i); };
    uint32_t handles[4];
    for (size_t i = 0; i < 4; ++i) spawn(&bodies[i], 0x31, 0, handles[i]);
    int32_t index;
    waitMany(handles, 4, true, kForever, index);
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Scheduling, CoreOneRunsBesideCoreZero) {
  runOnKernel([] {
    // Main spins on core 0 without entering the kernel until the core 1 thread, which has
    // a lower priority, has run: only a second core can make that happen.
    static std::atomic<bool> ran;
    ran = false;
    std::function<void()> body = [] { ran = true; };
    uint32_t t;
    ASSERT_EQ(spawn(&body, 0x3F, 1, t), 0);
    while (!ran) {
    }
    EXPECT_EQ(waitOne(t, kForever), 0);
  });
}

TEST(Scheduling, DeadlockEndsTheRunWithAReportOfEachWait) {
  const KernelRun run = runOnKernel([] {
    uint32_t ev, arb, t;
    createEvent(kSticky, ev);
    createArbiter(arb);
    static int32_t word = -1;
    std::function<void()> body = [arb] { arbitrate(arb, &word, kWaitIfLessThan, 0); };
    spawn(&body, 0x31, 0, t);
    waitOne(ev, kForever);
    ADD_FAILURE() << "a deadlocked thread must never resume";
  });
  EXPECT_EQ(run.end.status, sim::kDeadlock);
  EXPECT_NE(run.end.message.find("thread 1 (priority 0x30, core 0): waits for any of event"),
            std::string::npos)
      << run.end.message;
  EXPECT_NE(run.end.message.find("waits on the arbiter for address"), std::string::npos)
      << run.end.message;
}

TEST(Scheduling, AFiniteTimeOutIsNoDeadlockHoweverLong) {
  const KernelRun run = runOnKernel([] {
    uint32_t ev;
    createEvent(kSticky, ev);
    EXPECT_EQ(waitOne(ev, 60'000'000'000), rc::kTimeout);
  });
  EXPECT_EQ(run.end.status, sim::kEnded);
}

// A device beat: an event of the process signalled every sixtieth of a second from a device
// deadline, as the vertical blank signals the GPU and input events.
struct DeviceBeat {
  static constexpr uint64_t kPeriod = sim::kTicksPerSecond / 60;
  std::shared_ptr<sim::KEvent> event = std::make_shared<sim::KEvent>(sim::ResetType::OneShot);
  uint32_t handle = 0;

  void attach(sim::Kernel& kernel) {
    handle = kernel.process().handles.add(event);
    arm(kernel, kPeriod);
  }
  void arm(sim::Kernel& kernel, uint64_t tick) {
    kernel.atTickLocked(tick, [this, &kernel, tick] {
      kernel.signalEventLocked(*event);
      arm(kernel, tick + kPeriod);
    });
  }
};

// A thread the device wakes is no progress by itself: only a thread it wakes in turn, or work
// of its own beyond waiting and signalling, keeps the run alive. Each live case runs 900 beats,
// past the 10 seconds after which a run without progress is a deadlock.
TEST(Scheduling, ThreadsWokenByADeviceAloneAreStillDeadlocked) {
  constexpr int kBeats = 900;
  struct Case {
    const char* name;
    std::function<void(uint32_t device, int& wakes)> body;
    int status;
  };
  // A relay thread: at each beat it signals `out`, and leaves when `stop` is set (or after
  // twice the beats, so a run that never ends fails instead of hanging). Its body holds one
  // pointer, so it needs no heap: a run that ends in a deadlock never unwinds the main thread
  // that holds it.
  struct Relay {
    uint32_t device;
    uint32_t out;
    bool stop;
    int* wakes;
  };
  auto relay = [](Relay* r) {
    return std::function<void()>([r] {
      while (!r->stop && *r->wakes < 2 * kBeats) {
        waitOne(r->device, kForever);
        ++*r->wakes;
        signalEvent(r->out);
      }
    });
  };
  Relay relayed{};
  const Case cases[] = {
      {"a relay nobody listens to, beside a thread waiting for good",
       [&](uint32_t device, int& wakes) {
         uint32_t unheard, never, t;
         createEvent(kOneShot, unheard);
         createEvent(kOneShot, never);
         relayed = {device, unheard, false, &wakes};
         std::function<void()> body = relay(&relayed);
         spawn(&body, 0x31, 0, t);
         waitOne(never, kForever);
       },
       sim::kDeadlock},
      {"a relay whose signal wakes a frame loop",
       [&](uint32_t device, int& wakes) {
         uint32_t frame, t;
         createEvent(kOneShot, frame);
         relayed = {device, frame, false, &wakes};
         std::function<void()> body = relay(&relayed);
         spawn(&body, 0x31, 0, t);
         for (int i = 0; i < kBeats; ++i) waitOne(frame, kForever);
         relayed.stop = true;
         waitOne(t, kForever);
       },
       sim::kEnded},
      {"a thread waiting on the device itself that only waits again",
       [&](uint32_t device, int& wakes) {
         for (int i = 0; i < kBeats; ++i) {
           waitOne(device, kForever);
           ++wakes;
         }
       },
       sim::kDeadlock},
      {"a thread waiting on the device itself that works at each beat",
       [&](uint32_t device, int& wakes) {
         for (int i = 0; i < kBeats; ++i) {
           waitOne(device, kForever);
           ++wakes;
           tick();
         }
       },
       sim::kEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceBeat beat;
    int wakes = 0;
    KernelRunOptions options;
    options.setUp = [&beat](sim::Kernel& kernel) { beat.attach(kernel); };
    const KernelRun run = runOnKernel([&] { c.body(beat.handle, wakes); }, options);
    EXPECT_EQ(run.end.status, c.status) << run.end.message;
    if (c.status == sim::kDeadlock) {
      // Ten seconds of beats woke the thread; none of them counted.
      EXPECT_GE(wakes, 590);
      EXPECT_LT(wakes, kBeats);
      EXPECT_NE(run.end.message.find("no thread has run for 10 seconds"), std::string::npos);
      EXPECT_NE(run.end.message.find("thread 1 (priority 0x30, core 0): waits for any of event"),
                std::string::npos)
          << run.end.message;
    } else {
      EXPECT_GE(wakes, kBeats);
    }
  }
}

void sleepThread(int64_t ns) {
  svc(0x0A, {static_cast<uint32_t>(ns), static_cast<uint32_t>(static_cast<uint64_t>(ns) >> 32)});
}

TEST(Scheduling, ASleepPassesItsTimeWhileOthersRun) {
  std::vector<std::string> order;
  uint64_t before = 0, after = 0;
  const KernelRun run = runOnKernel([&] {
    uint32_t t;
    std::function<void()> other = [&] { order.push_back("other ran"); };
    ASSERT_EQ(spawn(&other, 0x31, 0, t), 0);  // lower priority: runs only once main sleeps
    before = tick();
    sleepThread(1'000'000);
    after = tick();
    order.push_back("main woke");
  });
  EXPECT_EQ(run.end.status, sim::kEnded) << run.end.message;
  EXPECT_EQ(order, (std::vector<std::string>{"other ran", "main woke"}));
  // One millisecond of ticks, give or take what the calls themselves cost.
  EXPECT_GE(after - before, sim::kTicksPerSecond / 1000);
  EXPECT_LT(after - before, sim::kTicksPerSecond / 1000 + sim::kTicksPerSecond / 100000);
}

TEST(Scheduling, ASleepOfNoTimeYieldsToEqualsOnly) {
  std::vector<std::string> order;
  runOnKernel([&] {
    uint32_t equal, lower;
    std::function<void()> equalBody = [&] { order.push_back("equal"); };
    std::function<void()> lowerBody = [&] { order.push_back("lower"); };
    ASSERT_EQ(spawn(&lowerBody, 0x31, 0, lower), 0);
    ASSERT_EQ(spawn(&equalBody, 0x30, 0, equal), 0);
    order.push_back("main yields");
    sleepThread(0);
    order.push_back("main again");
    uint32_t both[] = {equal, lower};
    int32_t index;
    waitMany(both, 2, true, kForever, index);
  });
  EXPECT_EQ(order, (std::vector<std::string>{"main yields", "equal", "main again", "lower"}));
}

TEST(Scheduling, TheSameRunTwiceMakesTheSameKernelCalls) {
  auto scenario = [] {
    uint32_t arb, ev;
    createArbiter(arb);
    createEvent(kOneShot, ev);
    static int32_t word;
    word = -1;
    std::function<void()> a = [&] {
      arbitrate(arb, &word, kWaitIfLessThan, 0);
      signalEvent(ev);
    };
    std::function<void()> b = [&] {
      waitOne(ev, 5000);
      word = 1;
      arbitrate(arb, &word, kSignal, -1);
    };
    uint32_t ta, tb;
    spawn(&a, 0x31, 0, ta);
    spawn(&b, 0x32, 0, tb);
    uint32_t both[] = {ta, tb};
    int32_t index;
    waitMany(both, 2, true, kForever, index);
    tick();
  };
  const KernelRun first = runOnKernel(scenario);
  const KernelRun second = runOnKernel(scenario);
  ASSERT_GT(first.log.size(), 10u);
  EXPECT_EQ(first.log, second.log);
}

// --- Time passes for running threads, and what it wakes takes its core ---

constexpr uint64_t kOneMsTicks = sim::kTicksPerSecond / 1000 + 1;

TEST(Time, EveryKernelCallCostsTheSameSoABusyWaitEndsAndRepeats) {
  auto busyWait = [] {
    static int calls;
    calls = 0;
    runOnKernel([] {
      const uint64_t start = tick();
      while (tick() - start < kOneMsTicks) ++calls;
    });
    return calls;
  };
  const int first = busyWait();
  EXPECT_EQ(static_cast<uint64_t>(first), kOneMsTicks / sim::kKernelCallTicks);
  EXPECT_EQ(busyWait(), first);
}

TEST(Time, ATimeOutOnCoreZeroFiresWhileCoreOnePollsTheTick) {
  const KernelRun run = runOnKernel([] {
    static std::atomic<bool> done;
    done = false;
    std::function<void()> poller = [] {
      while (!done) tick();
    };
    uint32_t ev, t;
    createEvent(kSticky, ev);
    ASSERT_EQ(spawn(&poller, 0x30, 1, t), 0);
    EXPECT_EQ(waitOne(ev, 1'000'000), rc::kTimeout);
    done = true;
    EXPECT_EQ(waitOne(t, kForever), 0);
  });
  EXPECT_EQ(run.end.status, sim::kEnded) << run.end.message;
}

// A higher-priority thread readied for a busy core takes it at the running thread's next
// kernel call, whoever readied it: a time-out, or a thread on the other core.
TEST(Preemption, AReadiedHigherPriorityThreadTakesTheCoreAtTheNextKernelCall) {
  struct Case {
    const char* how;
    bool byOtherCore;
  };
  for (const Case& c : {Case{"a time-out", false}, Case{"the other core", true}}) {
    static std::atomic<bool> highRan, signalled;
    highRan = signalled = false;
    runOnKernel([&c] {
      static uint32_t ev;
      createEvent(kOneShot, ev);
      std::function<void()> high = [&c] {
        waitOne(ev, c.byOtherCore ? kForever : 1'000'000);
        highRan = true;
      };
      std::function<void()> signaller = [] {
        signalEvent(ev);
        signalled = true;
      };
      uint32_t th, ts;
      ASSERT_EQ(spawn(&high, 0x2F, 0, th), 0);  // runs at once, then waits
      if (c.byOtherCore) ASSERT_EQ(spawn(&signaller, 0x30, 1, ts), 0);
      // Main polls; once the high thread is ready, one more kernel call must hand it the core.
      const uint64_t start = tick();
      for (;;) {
        const bool ready = c.byOtherCore ? signalled.load() : tick() - start > kOneMsTicks;
        tick();
        if (ready || highRan) break;
      }
      EXPECT_TRUE(highRan) << c.how;
      EXPECT_EQ(waitOne(th, kForever), 0);
      if (c.byOtherCore) EXPECT_EQ(waitOne(ts, kForever), 0);
    });
  }
}

}  // namespace
}  // namespace quill::test
