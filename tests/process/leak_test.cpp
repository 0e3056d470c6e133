// Handles the process leaves open at its end: named in the trace, and a failed run when asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <3ds.h>

#include "sim/kernel/run_status.h"
#include "tests/support/guest.h"

namespace {

// Runs a small guest once per table row, each time with a fresh temporary file as its trace, then
// checks the run's status, the trace text and, for a failing leak, the message. The guest makes
// two events and closes one or both, so at most one event stays open. traceOf must read the trace
// before the test closes it, since closing a tmpfile deletes it.
std::string traceOf(FILE* file) {
  std::string text;
  // An int keeps a 0xFF byte (255) distinct from EOF.
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

struct LeakCase {
  const char* name;
  bool failOnLeak;
  bool leak;
  int status;
};

TEST(LeakedHandles, ReportedAndFailTheRunWhenAsked) {
  const LeakCase cases[] = {
      {"leak, failing", true, true, quill::sim::kLeak},
      {"leak, reported only", false, true, quill::sim::kEnded},
      {"no leak", true, false, quill::sim::kEnded},
  };
  for (const LeakCase& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* trace = std::tmpfile();
    quill::sim::RunOptions options;
    options.trace = trace;
    options.failOnLeak = c.failOnLeak;
    // The loader's handles are the process's to keep: never counted.
    options.handOver = {"APT:U"};
    const bool leak = c.leak;
    const auto result = quill::test::runGuest(options, [leak](int, char**) {
      Handle event = 0, kept = 0;
      svcCreateEvent(&event, RESET_ONESHOT);
      svcCreateEvent(&kept, RESET_ONESHOT);
      svcCloseHandle(event);
      if (!leak) svcCloseHandle(kept);
      return 0;
    });
    EXPECT_EQ(result.status, c.status) << result.message;
    const std::string text = traceOf(trace);
    std::fclose(trace);
    const bool named = text.find("note leak: handle 0x") != std::string::npos;
    EXPECT_EQ(named, c.leak);
    // The guest has closed event but not kept, hence a count of 1 and a single handle in the list.
    if (c.failOnLeak && c.leak) {
      EXPECT_THAT(result.message, testing::MatchesRegex("the process left 1 handle\\(s\\) open: "
                                                        "0x[0-9a-f]+ \\(event\\)"));
    }
  }
}

}  // namespace
