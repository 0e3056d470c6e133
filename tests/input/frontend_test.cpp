// The input path from end to end: a script of touches and presses, run through the front end
// with a small app that reports what hidScanInput sees at each frame; and the script's input
// verbs refusing what they cannot carry out, naming the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using quill::test::CommandRun;

// Writes the script to a file and runs the app on it. The file is named after the running test, so
// tests running side by side do not overwrite each other's; further runs within one test replace
// it.
CommandRun runApp(const std::string& script, const std::string& options) {
  const std::string path = testing::TempDir() + "input_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() +
                           ".script";
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // app opens it.
  std::ofstream(path) << script;
  return quill::test::runCommand(std::string(INPUT_APP) + " --script " + path + " " + options);
}

// Picks the app's reports out of its mixed output. Only text ended by a newline counts as a line,
// so an unfinished last one is left out.
std::vector<std::string> frameLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    // rfind from position 0 can match only at the start of the line.
    if (line.rfind("frame ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Frames 3, 6 and 9 have no verb on purpose: they show a button or touch being held, or nothing,
// after down and up have gone back to 0.
constexpr const char* kScript = R"(# frame verb words
2 press A
4 release A
5 touch 100 200
7 touch 319 0
8 untouch
10 press ZL CSTICK_UP   # the extra pad: the New 3DS's only
11 release ZL CSTICK_UP
12 press START
)";

TEST(InputFrontEnd, ScanSeesTheScriptAtItsFrames) {
  // Bit 0 is A and 00100000 is KEY_TOUCH. The move at frame 7 changes the position alone, with
  // neither down nor up, because the touch never ended.
  const std::vector<std::string> common_start = {
      "frame 2: held 00000001 down 00000001 up 00000000 touch 0,0",
      "frame 3: held 00000001 down 00000000 up 00000000 touch 0,0",
      "frame 4: held 00000000 down 00000000 up 00000001 touch 0,0",
      "frame 5: held 00100000 down 00100000 up 00000000 touch 100,200",
      "frame 6: held 00100000 down 00000000 up 00000000 touch 100,200",
      "frame 7: held 00100000 down 00000000 up 00000000 touch 319,0",
      "frame 8: held 00000000 down 00000000 up 00100000 touch 0,0",
      "frame 9: held 00000000 down 00000000 up 00000000 touch 0,0",
  };
  // 04004000 is KEY_CSTICK_UP (04000000) with KEY_ZL (00004000).
  const std::vector<std::string> extra_pad = {
      "frame 10: held 04004000 down 04004000 up 00000000 touch 0,0",
      "frame 11: held 00000000 down 00000000 up 04004000 touch 0,0",
  };
  const std::vector<std::string> start = {
      "frame 12: held 00000008 down 00000008 up 00000000 touch 0,0",
  };
  struct Case {
    const char* model;
    bool extraPad;
  };
  // The old model must accept the extra pad's verbs without an error yet show nothing of them:
  // frames 10 and 11 would repeat frame 9 there, and no line is expected for them.
  for (const Case& c : {Case{"old", false}, Case{"new", true}}) {
    SCOPED_TRACE(c.model);
    std::vector<std::string> expected = common_start;
    if (c.extraPad) expected.insert(expected.end(), extra_pad.begin(), extra_pad.end());
    // The lists are joined in frame order, as the comparison below is ordered and exact: a surplus
    // line fails too.
    expected.insert(expected.end(), start.begin(), start.end());
    const CommandRun run = runApp(kScript, std::string("--model ") + c.model);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(frameLines(run.output), ElementsAreArray(expected)) << run.output;
  }
}

// "hid:USER" refused: the app sees the same through "hid:SPVR".
TEST(InputFrontEnd, SameThroughTheOtherServiceName) {
  // B is never released, so at frame 4 held is 2 + 8 = 0000000a while down has only START's 8.
  const CommandRun run = runApp("3 press B\n4 press START\n", "--refuse hid:USER");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(frameLines(run.output),
              ElementsAreArray({"frame 3: held 00000002 down 00000002 up 00000000 touch 0,0",
                                "frame 4: held 0000000a down 00000008 up 00000000 touch 0,0"}));
}

TEST(InputFrontEnd, BadInputVerbsAreScriptErrors) {
  struct Row {
    const char* line3;
    const char* error;
  };
  // Several numbers are the first outside their range, such as 320 for 0 to 319 or 157 for -156 to
  // 156. Other rows give too few or too many words, or names that are not buttons; names are
  // case-sensitive, so 'a' is refused where 'A' is valid.
  static const Row rows[] = {
      {"5 touch 320 10", ":3: touch: bad number '320' (0 to 319)"},
      {"5 touch 10 240", ":3: touch: bad number '240' (0 to 239)"},
      {"5 touch -1 10", ":3: touch: bad number '-1'"},
      {"5 touch 10", ":3: 'touch X Y' takes the words X Y"},
      {"5 untouch 1 2", ":3: 'untouch' takes no words"},
      {"5 press", ":3: 'press KEY...' takes the words KEY..."},
      {"5 press A FOO", ":3: press: no button 'FOO' (buttons: A B SELECT"},
      {"5 release TOUCH", ":3: release: no button 'TOUCH'"},
      {"5 press UP", ":3: press: no button 'UP'"},
      {"5 press a", ":3: press: no button 'a'"},
      {"5 circle 157 0", ":3: circle: bad number '157' (-156 to 156)"},
      {"5 circle 0 -157", ":3: circle: bad number '-157' (-156 to 156)"},
      {"5 circle 0 --1", ":3: circle: bad number '--1'"},
      {"5 accel 1 2", ":3: 'accel X Y Z' takes the words X Y Z"},
      {"5 gyro 0 0 40000", ":3: gyro: bad number '40000' (-32767 to 32767)"},
      {"5 battery 101", ":3: battery: bad number '101' (0 to 100)"},
      {"5 volume 64", ":3: volume: bad number '64' (0 to 63)"},
      {"5 slider3d 101", ":3: slider3d: bad number '101' (0 to 100)"},
      {"5 wifi 4", ":3: wifi: bad number '4' (0 to 3)"},
      {"5 adapter yes", ":3: adapter: on or off, not 'yes'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line3);
    const CommandRun run = runApp(std::string("1 press A\n2 release A\n") + r.line3 + "\n", "");
    EXPECT_EQ(run.status, 1);
    // Matched as a part of the output, since the expected text starts after the script's name and
    // may stop before the end of the message, as in the list of buttons.
    EXPECT_THAT(run.output, HasSubstr(r.error));
    EXPECT_THAT(frameLines(run.output), testing::IsEmpty()) << "nothing ran";
  }
}

}  // namespace
