// The lifecycle against the simulated applet manager, read from the trace: start-up and exit
// in each mode, the HOME and power buttons, the return from the HOME menu, close, sleep and
// wake-up. Every run must also end without a leaked handle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kernel/run_status.h"
#include "tests/apt/lifecycle.h"

namespace {

using apttest::aptCommands;
using apttest::between;
using apttest::LifecycleApp;
using apttest::LifecycleRun;
using apttest::runLifecycle;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Strings = std::vector<std::string>;

const Strings kStartUtilities = {"AppletUtility 7", "AppletUtility 4", "AppletUtility 4"};
const Strings kReturnUtilities = {"AppletUtility 7", "AppletUtility 4", "AppletUtility 7",
                                  "AppletUtility 4", "AppletUtility 4"};

Strings operator+(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Little-endian words of a byte record.
std::vector<uint32_t> words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

long count(const Strings& events, const std::string& what) {
  return std::count(events.begin(), events.end(), what);
}

LifecycleRun expectCleanRun(const LifecycleApp& app) {
  LifecycleRun run = runLifecycle(app);
  EXPECT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  return run;
}

struct ModeCase {
  const char* name;
  uint32_t runFlags;
  std::vector<apttest::Action> actions;
  Strings commands;  // every applet manager command of the run
  const char* loopLeft;
  const char* exited;
};

TEST(AptLifecycle, StartUpAndExitInEachMode) {
  const Strings registration = {"GetLockHandle", "Initialize", "Enable"};
  const Strings started = Strings{"NotifyToWait", "ReceiveParameter"} + kStartUtilities;
  const Strings close = {"PrepareToCloseApplication", "CloseApplication"};
  const Strings reinit = {"PrepareToJumpToApplication", "JumpToApplication"};
  const ModeCase cases[] = {
      {"normal, START",
       0,
       {},
       registration + started + kReturnUtilities + close,
       "mark loop left RUNNING",
       "mark exited to the loader"},
      {"crippled, START",
       1,
       {},
       {"GetLockHandle"},
       "mark loop left RUNNING",
       "mark exited to the loader"},
      {"reinit, START",
       3,
       {},
       registration + reinit + started + kReturnUtilities + Strings{"Finalize"},
       "mark loop left RUNNING",
       "mark exited to the loader"},
      // Asked before the app started: the request waits for the start.
      {"normal, closed before the start",
       0,
       {{0, "close"}},
       registration + started + Strings{"ReceiveParameter"} + kReturnUtilities + close,
       "mark loop left EXITING",
       "mark exited to the loader"},
      {"reinit, closed",
       3,
       {{4, "close"}},
       registration + reinit + started + Strings{"ReceiveParameter"} + kReturnUtilities + close,
       "mark loop left EXITING",
       "mark exited, the process ends"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    LifecycleApp app;
    app.runFlags = c.runFlags;
    app.framesUntilStart = 10;
    app.actions = c.actions;
    const LifecycleRun run = expectCleanRun(app);
    EXPECT_THAT(aptCommands(run.events), ElementsAreArray(c.commands));
    EXPECT_EQ(count(run.events, c.loopLeft), 1);
    EXPECT_EQ(count(run.events, c.exited), 1);
    // The speed-up is applied once, when the app starts running.
    EXPECT_EQ(count(run.events, "speed-up"), 1);
  }
}

// HOME while running: the event thread answers and marks the app suspending; the next frame
// hands the screens over with eight commands; the HOME menu's return gives them back.
TEST(AptLifecycle, HomeWhileRunningAndBack) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "home"}, {12, "resume"}};
  const LifecycleRun run = expectCleanRun(app);
  const Strings frameLoop = between(run.events, "mark started", "mark START");
  EXPECT_THAT(aptCommands(frameLoop),
              ElementsAreArray(kStartUtilities +
                               Strings{"InquireNotification", "ReplySleepQuery",  // event thread
                                       "AppletUtility 6", "PrepareToJumpToHomeMenu",
                                       "GetAppletManInfo", "SendParameter", "SendCaptureBufferInfo",
                                       "JumpToHomeMenu", "NotifyToWait",
                                       "AppletUtility 4",  // the hand-over
                                       "ReceiveParameter"} +
                               kReturnUtilities));  // the return
  // The GPU: saved and given up before the jump, taken back and restored before running.
  EXPECT_THAT(between(run.events, "PrepareToJumpToHomeMenu", "JumpToHomeMenu"),
              ElementsAre("gsp SaveVramSysArea", "gsp ImportDisplayCaptureInfo", "GetAppletManInfo",
                          "SendParameter", "SendCaptureBufferInfo", "gsp ReleaseRight"));
  EXPECT_THAT(between(run.events, "AppletUtility 4", "mark START"),
              testing::IsSupersetOf({"gsp AcquireRight", "gsp RestoreVramSysArea"}));
  EXPECT_EQ(count(run.events, "speed-up"), 2);
  EXPECT_EQ(count(run.events, "mark loop left RUNNING"), 1);
  // The HOME menu showed from the frame after the press (the app hands over at its next frame)
  // through the frame it resumed the app at, and gave the GPU right back in time for the app
  // to take it.
  ASSERT_FALSE(run.menuFrames.empty());
  EXPECT_EQ(run.menuFrames.front(), 6u);
  EXPECT_EQ(run.menuFrames.back(), 12u);
  EXPECT_EQ(run.menuFrames.size(), 7u);
  EXPECT_EQ(count(run.events, "gsp AcquireRight"), 2);  // the app's own, and the return's

  // The capture info went to the HOME menu twice: as the parameter (signal 0x10) and as the
  // capture buffer info. No framebuffer was described: format 0 both, not stereo.
  ASSERT_EQ(run.sentParameters.size(), 1u);
  const auto& parameter = run.sentParameters[0];
  EXPECT_EQ(parameter.sender, 0x300);
  EXPECT_EQ(parameter.receiver, 0x101);
  EXPECT_EQ(parameter.signal, 0x10);
  const std::vector<uint32_t> record = {0x9c000, 0, 0x3c000, 0x3c000, 0, 0, 0, 0};
  EXPECT_THAT(words(parameter.data), ElementsAreArray(record));
  EXPECT_THAT(words(run.captureInfo), ElementsAreArray(record));
}

// The power button hands over the same way without the two utilities, and the exit answers
// the power button's sleep query.
TEST(AptLifecycle, PowerWhileRunning) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "power"}, {12, "resume"}};
  const LifecycleRun run = expectCleanRun(app);
  EXPECT_THAT(
      aptCommands(between(run.events, "mark started", "mark START")),
      ElementsAreArray(kStartUtilities +
                       Strings{"InquireNotification", "ReplySleepQuery", "PrepareToJumpToHomeMenu",
                               "GetAppletManInfo", "SendParameter", "SendCaptureBufferInfo",
                               "JumpToHomeMenu", "NotifyToWait", "ReceiveParameter"} +
                       kReturnUtilities));
  EXPECT_THAT(
      aptCommands(between(run.events, "mark loop left RUNNING", "")),
      ElementsAreArray(kReturnUtilities + Strings{"ReplySleepQuery", "PrepareToCloseApplication",
                                                  "CloseApplication"}));
}

TEST(AptLifecycle, CloseWhileTheHomeMenuShows) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "home"}, {9, "close"}};
  const LifecycleRun run = expectCleanRun(app);
  const Strings afterJump = between(run.events, "JumpToHomeMenu", "");
  EXPECT_THAT(aptCommands(afterJump),
              ElementsAreArray(Strings{"NotifyToWait", "AppletUtility 4", "ReceiveParameter"} +
                               kReturnUtilities +
                               Strings{"PrepareToCloseApplication", "CloseApplication"}));
  EXPECT_EQ(count(run.events, "mark loop left EXITING"), 1);
  EXPECT_EQ(count(run.events, "mark START"), 0);
  EXPECT_EQ(count(run.events, "gsp AcquireRight"), 1);  // only the app's own, at its start
}

// A second HOME while the HOME menu shows is fetched but neither answered nor acted on.
TEST(AptLifecycle, HomeWhileSuspendedIsIgnored) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "home"}, {9, "home"}, {12, "resume"}};
  const LifecycleRun run = expectCleanRun(app);
  EXPECT_THAT(
      aptCommands(between(run.events, "JumpToHomeMenu", "gsp AcquireRight")),
      ElementsAre("NotifyToWait", "AppletUtility 4", "InquireNotification", "ReceiveParameter"));
  EXPECT_EQ(count(run.events, "ReplySleepQuery"), 1);
  EXPECT_EQ(count(run.events, "JumpToHomeMenu"), 1);
}

// Sleep while running: the main thread consents at its next frame, the system sleeps, and the
// wake-up turns the screens back on and re-applies the speed-up.
TEST(AptLifecycle, SleepAndWakeWhileRunning) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "sleep"}, {9, "wake"}};
  const LifecycleRun run = expectCleanRun(app);
  EXPECT_THAT(between(run.events, "mark started", "mark START"),
              ElementsAreArray(kStartUtilities +
                               Strings{"InquireNotification", "ReplySleepQuery",
                                       "InquireNotification", "ReplySleepNotificationComplete",
                                       "InquireNotification", "gsp SetLcdForceBlack", "speed-up"}));
  EXPECT_EQ(count(run.events, "mark loop left RUNNING"), 1);
}

// Sleep while the HOME menu shows: the parked main thread cannot consent, so the event thread
// does; the wake-up goes back to suspended, without the screens and without a signal, and the
// app runs again only when the HOME menu returns it.
TEST(AptLifecycle, SleepAndWakeWhileSuspended) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "home"}, {8, "sleep"}, {11, "wake"}, {14, "resume"}};
  const LifecycleRun run = expectCleanRun(app);
  EXPECT_THAT(between(run.events, "JumpToHomeMenu", "ReceiveParameter"),
              ElementsAre("NotifyToWait", "AppletUtility 4",  // the hand-over's end
                          "InquireNotification", "ReplySleepQuery", "InquireNotification",
                          "ReplySleepNotificationComplete", "InquireNotification"));
  EXPECT_EQ(count(run.events, "gsp SetLcdForceBlack"), 0);
  EXPECT_EQ(count(run.events, "speed-up"), 2);  // the start and the return, not the wake-up
  EXPECT_EQ(count(run.events, "mark loop left RUNNING"), 1);
}

// The lid closes in the same frame as a HOME press, before the main thread acted on it: after
// the wake-up the pending press still hands the screens over (the main thread, which waited
// for a status change since it consented, is woken for it).
TEST(AptLifecycle, WakeUpIntoAPendingHomePress) {
  LifecycleApp app;
  app.framesUntilStart = 20;
  app.actions = {{5, "home"}, {5, "sleep"}, {8, "wake"}, {14, "resume"}};
  const LifecycleRun run = expectCleanRun(app);
  EXPECT_THAT(
      aptCommands(between(run.events, "mark started", "JumpToHomeMenu")),
      ElementsAreArray(kStartUtilities +
                       Strings{"InquireNotification", "ReplySleepQuery",  // HOME
                               "InquireNotification", "ReplySleepQuery",  // consent
                               "InquireNotification", "ReplySleepNotificationComplete",
                               "InquireNotification",  // wake-up
                               "AppletUtility 6", "PrepareToJumpToHomeMenu", "GetAppletManInfo",
                               "SendParameter", "SendCaptureBufferInfo"}));
  EXPECT_EQ(count(run.events, "mark loop left RUNNING"), 1);
}

}  // namespace
