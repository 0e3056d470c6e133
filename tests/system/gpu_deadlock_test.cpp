// Apps whose threads all wait for good while the GPU client runs, so the vertical blank wakes
// the GPU event thread every frame: through the front end each run must end as a deadlock,
// in bounded time, with the report naming every thread and what it waits on; frame loops that
// run past the deadlock limit must not be called deadlocked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_run.h"

namespace {

using ::testing::HasSubstr;

using quill::test::CommandRun;

// A run that has not ended after a minute of wall time is a hang: `timeout` ends it (124).
CommandRun runApp(const std::string& options, const std::string& how) {
  return quill::test::runCommand("timeout 60 " + std::string(GPU_DEADLOCK_APP) + " " + options +
                                 " -- " + how);
}

// Thread 2 is the applet manager's event thread, thread 3 the GPU event thread.
constexpr const char* kDeadlock =
    "deadlock: no thread has run for 10 seconds and none can be woken";
constexpr const char* kAptThread =
    "thread 2 (priority 0x31, core 0): waits for any of event event event";
constexpr const char* kGpuThread = "thread 3 (priority 0x31, core 0): waits for any of event\n";

TEST(GpuDeadlock, DeadlocksEndWhileTheVerticalBlankKeepsComing) {
  struct Case {
    const char* how;
    const char* options;
    int status;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"lock-twice",
       "",
       3,
       {kDeadlock, "thread 1 (priority 0x30, core 0): waits on the arbiter for address 0x",
        kAptThread, kGpuThread}},
      {"lock-twice",
       "--realtime",
       3,
       {kDeadlock, "thread 1 (priority 0x30, core 0): waits on the arbiter for address 0x",
        kAptThread, kGpuThread}},
      {"wait-forever",
       "",
       3,
       {kDeadlock, "thread 1 (priority 0x30, core 0): waits for any of event\n", kAptThread,
        kGpuThread}},
      {"join-self",
       "",
       3,
       {kDeadlock, "thread 1 (priority 0x30, core 0): waits for any of thread 4\n", kAptThread,
        kGpuThread, "thread 4 (priority 0x31, core 0): waits for any of thread 4"}},
      // Live frame loops of 900 frames, past the 10 seconds.
      {"vblank-loop", "", 0, {"main returns", "the app exited with code 0"}},
      {"input-loop", "", 0, {"main returns", "the app exited with code 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.options);
    const CommandRun run = runApp(c.options, c.how);
    EXPECT_EQ(run.status, c.status) << run.output;
    for (const std::string& text : c.expected) EXPECT_THAT(run.output + "\n", HasSubstr(text));
    // A report starts its line (the program's own path may hold the word).
    if (c.status == 0)
      EXPECT_THAT(run.output, ::testing::Not(::testing::ContainsRegex("(^|\n)deadlock")));
  }
}

}  // namespace
