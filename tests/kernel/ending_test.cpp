// Every run ends, whatever its threads do: spin on the other core without calling the kernel,
// sit in the C library, or crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "sim/kernel/run_status.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

using testing::HasSubstr;

std::atomic<bool> gSpinning;

// Spins on core 1 in the executable's own code, never calling the kernel.
void spinInAppCode() {
  gSpinning = true;
  volatile unsigned counter = 0;
  for (;;) counter = counter + 1;
}

// Spins in and out of the host C library.
void spinInTheCLibrary() {
  gSpinning = true;
  for (;;) getppid();
}

void startSpinner(void (*spin)()) {
  static void (*chosen)();
  chosen = spin;
  static std::function<void()> body = [] { chosen(); };
  gSpinning = false;
  uint32_t t;
  ASSERT_EQ(spawn(&body, 0x30, 1, t), 0);
  while (!gSpinning) {
  }
}

struct Ending {
  const char* name;
  void (*spin)();
  void (*end)();
  int status;
  const char* message;
};

TEST(Ending, ARunEndsAtOnceWhileAThreadSpinsOnTheOtherCore) {
  static const Ending kCases[] = {
      {"exit process", spinInAppCode, [] { svc(0x03, {}); }, sim::kEnded, "exited"},
      {"break", spinInAppCode, [] { svc(0x3C, {1}); }, sim::kBreak, "USERBREAK_ASSERT"},
      {"bad address", spinInAppCode,
       [] {
         svc(0x3D, {0x1000, 4});
       },
       sim::kBadAddress, "debug string 0x1000"},
      {"spinner in the C library", spinInTheCLibrary, [] { svc(0x03, {}); }, sim::kEnded, "exited"},
  };
  for (const Ending& c : kCases) {
    const auto start = std::chrono::steady_clock::now();
    const KernelRun run = runOnKernel([&c] {
      startSpinner(c.spin);
      c.end();
    });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.end.status, c.status) << c.name << ": " << run.end.message;
    EXPECT_THAT(run.end.message, HasSubstr(c.message)) << c.name;
    EXPECT_LT(took, std::chrono::seconds(1)) << c.name;
  }
}

// Native code cannot be looked into, so a thread spinning without kernel calls is not told from
// a long computation: the run goes on until the user's time-out, counted in the virtual time
// the spin's CPU time moves, ends it naming what each thread does.
TEST(Ending, ASpinnerThatNothingElseCanOutwaitRunsToTheTimeout) {
  const KernelRun run = runOnKernel(
      [] {
        startSpinner(spinInAppCode);
        uint32_t ev;
        createEvent(kSticky, ev);
        waitOne(ev, kForever);
      },
      {.timeoutSeconds = 0.5});
  EXPECT_EQ(run.end.status, sim::kTimedOut);
  EXPECT_THAT(run.end.message,
              HasSubstr("timed out: the run reached --timeout 0.5 (seconds of virtual time)"));
  EXPECT_THAT(run.end.message, HasSubstr("thread 2 (priority 0x30, core 1): holds its core"));
  EXPECT_THAT(run.end.message, HasSubstr("thread 1 (priority 0x30, core 0): waits for any of"));
}

TEST(Ending, ADeadlockInRealTimeIsReportedToo) {
  const auto start = std::chrono::steady_clock::now();
  const KernelRun run = runOnKernel(
      [] {
        uint32_t ev;
        createEvent(kSticky, ev);
        waitOne(ev, kForever);
      },
      {.realtime = true});
  EXPECT_EQ(run.end.status, sim::kDeadlock);
  EXPECT_THAT(run.end.message, HasSubstr("no thread has run for 10 seconds"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

__attribute__((noinline)) void writeThroughAWildPointer() {
  *reinterpret_cast<volatile int*>(uintptr_t{0x1234}) = 1;
}

TEST(Ending, ACrashInAppCodeIsReportedAndEndsTheRun) {
  char path[] = "/tmp/quill-crash-trace-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* trace = fdopen(fd, "w+");
  const KernelRun run = runOnKernel(
      [] {
        startSpinner(spinInAppCode);
        svc(0x3D, {reinterpret_cast<uintptr_t>("before the crash"), 16});
        writeThroughAWildPointer();
      },
      {.trace = trace});
  EXPECT_EQ(run.end.status, sim::kBreak);
  EXPECT_THAT(run.end.message,
              HasSubstr("crash: th=1 (core 0, priority 0x30): write to 0x00001234 (not mapped)"));
  EXPECT_THAT(run.end.message, HasSubstr("writeThroughAWildPointer"));
  // The trace holds everything up to the crash, and the crash itself.
  std::rewind(trace);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, trace)) > 0;) text.append(buf, n);
  std::fclose(trace);
  unlink(path);
  EXPECT_THAT(text, HasSubstr("svc OutputDebugString"));
  EXPECT_THAT(text, HasSubstr("th=1 note crash: th=1"));
}

}  // namespace
}  // namespace quill::test
