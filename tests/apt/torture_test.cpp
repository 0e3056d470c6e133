// Seeded random schedules of HOME, power, sleep, wake, resume and START against the frame-loop
// app, each ended by the system's close: every run must end normally, without a deadlock or a
// leaked handle, with the loop left in a status that lets the app end, and with every
// hand-over to the HOME menu answered by the app's registration staying consistent.
//
// APT_TORTURE_RUNS (default 20) schedules are run from seed APT_TORTURE_SEED (default 1); a
// failure names its seed and the command that replays it alone. The full count has a target of
// its own: apt_torture_full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "sim/kernel/run_status.h"
#include "tests/apt/lifecycle.h"

namespace {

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
    if (HasFailure()) break;
  }
}

}  // namespace
