// Screenshots of whole runs: the screens app draws known pixels in each format, single and
// double buffered; the PNGs the front end writes (--screenshot at the end, the script's
// screenshot at a frame) show them at those places in those colours, the lower screen centred
// below the upper one.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/png_picture.h"

extern "C" {
#include "tests/screens/pattern.h"
}

extern char** environ;

namespace {

using quill::test::Picture;

Picture readPng(const std::string& path) {
  std::string error;
  Picture picture = quill::test::readPng(path, error);
  if (!error.empty()) ADD_FAILURE() << path << ": " << error;
  return picture;
}

// Runs the screens app with the front end's `options`, then `--` and `args`; the exit status.
int runApp(std::vector<std::string> options, const std::vector<std::string>& args) {
  std::vector<std::string> words = {SCREENS_APP};
  words.insert(words.end(), options.begin(), options.end());
  words.push_back("--");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, SCREENS_APP, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quill_screens_" + name)).string();
}

// Where screen point (x, y) lands in a screenshot.
std::pair<int, int> inShot(const PatternPoint& p) {
  return p.screen == 0 ? std::pair{p.x, p.y} : std::pair{p.x + 40, p.y + 240};
}

// The screenshot shows picture `picture` and black beside each point.
void expectPicture(const Picture& shot, int picture) {
  ASSERT_EQ(shot.width, 400);
  ASSERT_EQ(shot.height, 480);
  for (int i = 0; i < kPatternPoints; ++i) {
    const auto [x, y] = inShot(kPattern[i]);
    const PatternPoint* c = patternColour(i, picture);
    SCOPED_TRACE("point " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(shot.at(x, y), (std::array<uint8_t, 3>{c->r, c->g, c->b}));
    // A neighbour inward is black, so nothing is smeared, shifted or turned.
    const int dx = kPattern[i].x == 0 ? 1 : -1;
    EXPECT_EQ(shot.at(x + dx, y), (std::array<uint8_t, 3>{0, 0, 0}));
  }
  // Beside the lower screen the picture is black.
  EXPECT_EQ(shot.at(20, 300), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(shot.at(380, 479), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(Screens, EachFormatShowsItsPixelsWhereTheyWereDrawn) {
  const char* formats[] = {"0", "1", "2", "3", "4"};
  for (const char* mode : {"double", "single"}) {
    for (const char* format : formats) {
      SCOPED_TRACE(std::string("format ") + format + ", " + mode + " buffered");
      const std::string shot = tempPath(std::string(format) + mode + ".png");
      std::filesystem::remove(shot);
      ASSERT_EQ(runApp({"--screenshot", shot}, {format, mode}), 0);
      expectPicture(readPng(shot), 1);
    }
  }
}

TEST(Screens, ScriptScreenshotShowsThatFrame) {
  const std::string early = tempPath("frame10.png"), last = tempPath("last.png");
  const std::string script = tempPath("shots.script");
  std::ofstream(script) << "# the first picture is held from about frame 1 to 21\n"
                        << "10 screenshot " << early << "\n";
  for (const char* mode : {"double", "single"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(runApp({"--script", script, "--screenshot=" + last}, {"2", mode}), 0);
    expectPicture(readPng(early), 0);
    expectPicture(readPng(last), 1);
  }
}

}  // namespace
