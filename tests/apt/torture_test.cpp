// Seeded random schedules of HOME, power, sleep, wake, resume and START against the frame-loop
// app, each ended by the system's close: every run must end normally, without a deadlock or a
// leaked handle, with the loop left in a status that lets the app end, with every
// hand-over to the HOME menu answered by the app's registration staying consistent, and with
// the status moved only along the lifecycle's transitions, each by the thread that owns it.
//
// The runtime's aptSetStatus is linked through a recorder (-Wl,--wrap=aptSetStatus), so every
// change is seen in the order it was made.
//
// APT_TORTURE_RUNS (default 20) schedules are run from seed APT_TORTURE_SEED (default 1); a
// failure names its seed and the command that replays it alone. The full count has a target of
// its own: apt_torture_full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <3ds.h>

#include "sim/kernel/run_status.h"
#include "tests/apt/lifecycle.h"

namespace {

struct StatusChange {
  APT_AppStatus to;
  bool byMainThread;
};

// A guest lock, so the recorded order is the order of the stores. The record is a fixed
// array: the app's heap goes away with its process.
LightLock changesLock = 1;
StatusChange changes[512];
size_t changeCount;

}  // namespace

extern "C" void __real_aptSetStatus(APT_AppStatus status);

extern "C" void __wrap_aptSetStatus(APT_AppStatus status) {
  LightLock_Lock(&changesLock);
  __real_aptSetStatus(status);
  if (changeCount < std::size(changes))
    changes[changeCount] = {status, threadGetCurrent() == nullptr};
  changeCount++;
  LightLock_Unlock(&changesLock);
}

namespace {

enum class Actor { EventThread, MainThread };
constexpr int kAny = -1;    // as a source: every status
constexpr int kSaved = -2;  // as a target: the status saved when the sleep was prepared

// Who may move the status, from what to what.
struct Transition {
  int from;
  int to;
  Actor actor;
};
const Transition kTransitions[] = {
    {kAny, APP_RUNNING, Actor::EventThread},               // start or return parameter
    {APP_NOTINITIALIZED, APP_RUNNING, Actor::MainThread},  // crippled start-up
    {kAny, APP_EXITING, Actor::EventThread},               // close parameter
    {APP_RUNNING, APP_SUSPENDING, Actor::EventThread},     // HOME or power button
    {APP_SUSPENDING, APP_SUSPENDED, Actor::MainThread},    // handed over to the HOME menu
    {APP_SUSPENDING, APP_EXITING, Actor::MainThread},      // the same, crippled
    {kAny, APP_PREPARE_SLEEPMODE, Actor::EventThread},
    {APP_PREPARE_SLEEPMODE, APP_SLEEPMODE, Actor::EventThread},
    {APP_SLEEPMODE, kSaved, Actor::EventThread},
};

// The first change that follows no transition, described; "" when all do.
std::string firstIllegalChange(const std::vector<StatusChange>& list) {
  int status = APP_NOTINITIALIZED;
  int saved = APP_NOTINITIALIZED;
  for (size_t i = 0; i < list.size(); i++) {
    const StatusChange& c = list[i];
    const Actor actor = c.byMainThread ? Actor::MainThread : Actor::EventThread;
    bool allowed = false;
    for (const Transition& t : kTransitions) {
      const bool from = t.from == kAny || t.from == status;
      const bool to = t.to == kSaved ? c.to == saved : t.to == c.to;
      allowed = allowed || (from && to && t.actor == actor);
    }
    if (!allowed) {
      return "change " + std::to_string(i) + ": " + std::to_string(status) + " -> " +
             std::to_string(c.to) +
             (c.byMainThread ? " by the main thread" : " by the event thread");
    }
    if (c.to == APP_PREPARE_SLEEPMODE) saved = status;
    status = c.to;
  }
  return "";
}

uint64_t fromEnvironment(const char* name, uint64_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 0) : otherwise;
}

apttest::LifecycleApp scheduleOf(uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto pick = [&rng](uint64_t lo, uint64_t hi) {
    return std::uniform_int_distribution<uint64_t>(lo, hi)(rng);
  };
  static const char* const verbs[] = {"home", "power", "sleep", "wake", "resume"};
  apttest::LifecycleApp app;
  // START after a few frames, or never (the close ends the run).
  app.framesUntilStart = pick(0, 3) == 0 ? 1000 : static_cast<int>(pick(3, 60));
  uint64_t frame = 2;
  for (uint64_t n = pick(2, 14); n > 0; n--) {
    frame += pick(0, 6);
    app.actions.push_back({frame, verbs[pick(0, 4)]});
  }
  app.actions.push_back({frame + pick(1, 10), "close"});
  return app;
}

std::string describe(const apttest::LifecycleApp& app) {
  std::ostringstream s;
  s << "START after " << app.framesUntilStart << " frames;";
  for (const auto& a : app.actions) s << " " << a.frame << " " << a.verb << ";";
  return s.str();
}

long count(const std::vector<std::string>& events, const std::string& what) {
  return std::count(events.begin(), events.end(), what);
}

TEST(AptTorture, RandomSchedulesEndCleanly) {
  const uint64_t first = fromEnvironment("APT_TORTURE_SEED", 1);
  const uint64_t runs = fromEnvironment("APT_TORTURE_RUNS", 20);
  for (uint64_t seed = first; seed < first + runs; seed++) {
    const apttest::LifecycleApp app = scheduleOf(seed);
    changesLock = 1;  // a run that ended inside a change leaves nothing held
    changeCount = 0;
    const apttest::LifecycleRun run = apttest::runLifecycle(app);
    const std::string replay = "replay: APT_TORTURE_SEED=" + std::to_string(seed) +
                               " APT_TORTURE_RUNS=1 build/host/tests/apt/apt_torture (" +
                               describe(app) + ")";
    EXPECT_EQ(run.result.status, quill::sim::kEnded)
        << "seed " << seed << ": " << run.result.message << "\n"
        << replay;
    const bool leftRunning = count(run.events, "mark loop left RUNNING") == 1;
    const bool leftExiting = count(run.events, "mark loop left EXITING") == 1;
    EXPECT_TRUE(leftRunning != leftExiting) << "seed " << seed << "\n" << replay;
    // Every jump to the HOME menu came from a button the app answered, and the registration
    // was undone exactly once.
    EXPECT_LE(count(run.events, "JumpToHomeMenu"), count(run.events, "ReplySleepQuery")) << replay;
    EXPECT_EQ(count(run.events, "CloseApplication") + count(run.events, "Finalize"), 1) << replay;
    ASSERT_LE(changeCount, std::size(changes)) << replay;
    EXPECT_EQ(firstIllegalChange({changes, changes + changeCount}), "") << replay;
    EXPECT_GT(changeCount, 0u) << replay;
    if (HasFailure()) break;
  }
}

}  // namespace

namespace {

TEST(AptTorture, TheTransitionCheckRejectsMovesOutsideTheTable) {
  const bool kMain = true, kEvent = false;
  struct Case {
    std::vector<StatusChange> changes;
    const char* illegal;
  };
  const Case cases[] = {
      {{{APP_RUNNING, kEvent},
        {APP_SUSPENDING, kEvent},
        {APP_SUSPENDED, kMain},
        {APP_RUNNING, kEvent},
        {APP_PREPARE_SLEEPMODE, kEvent},
        {APP_SLEEPMODE, kEvent},
        {APP_RUNNING, kEvent},
        {APP_EXITING, kEvent}},
       ""},
      {{{APP_RUNNING, kEvent}, {APP_SUSPENDED, kMain}}, "change 1: 1 -> 2 by the main thread"},
      {{{APP_RUNNING, kEvent}, {APP_SUSPENDING, kMain}}, "change 1: 1 -> 4 by the main thread"},
      {{{APP_RUNNING, kEvent}, {APP_SLEEPMODE, kEvent}}, "change 1: 1 -> 5 by the event thread"},
      // Woken into a status other than the one saved when the sleep was prepared.
      {{{APP_RUNNING, kEvent},
        {APP_SUSPENDING, kEvent},
        {APP_PREPARE_SLEEPMODE, kEvent},
        {APP_SLEEPMODE, kEvent},
        {APP_SUSPENDED, kEvent}},
       "change 4: 5 -> 2 by the event thread"},
  };
  for (const Case& c : cases) EXPECT_EQ(firstIllegalChange(c.changes), c.illegal);
}

}  // namespace
