// A whole run through the front end: an app prints with printf, and the screen read as text
// (--text at the end, the script's text at a frame) and the screenshots show what it printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/hw/screen_text.h"
#include "tests/support/png_picture.h"

extern char** environ;

namespace {

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quill_console_" + name)).string();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `app` with `options`, its standard output into `out`; the exit status.
int runApp(const char* app, std::vector<std::string> options, const std::string& out) {
  std::vector<std::string> words = {app};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int spawned = posix_spawn(&pid, app, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Shot {
  quill::test::Picture picture;
  uint32_t at(int x, int y) const {
    const auto [r, g, b] = picture.at(x, y);
    return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  }
};

Shot readPng(const std::string& path) {
  std::string error;
  Shot shot{quill::test::readPng(path, error)};
  if (!error.empty() || shot.picture.width != 400 || shot.picture.height != 480) {
    ADD_FAILURE() << path << ": not a 400 x 480 PNG " << error;
    shot.picture = {400, 480, std::vector<uint8_t>(400 * 480 * 3)};
  }
  return shot;
}

// The upper screen of a screenshot read as --text prints it.
std::string textOf(const Shot& shot) {
  std::string text;
  for (const std::string& line :
       quill::sim::readScreenText([&](int x, int y) { return shot.at(x, y); }, 50, 30))
    text += line + "\n";
  return text;
}

std::string screen(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::string> lines(30);
  for (const auto& [row, text] : rows) lines[row] = text;
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(ConsoleRun, PrintedTextShowsOnTheUpperScreen) {
  const std::string out = tempPath("stdout"), early = tempPath("frame10.txt");
  const std::string earlyShot = tempPath("frame10.png"), lastShot = tempPath("last.png");
  const std::string script = tempPath("text.script");
  std::ofstream(script) << "10 text " << early << "\n10 screenshot " << earlyShot << "\n";
  for (const auto& f : {out, early, earlyShot, lastShot}) std::filesystem::remove(f);

  ASSERT_EQ(runApp(CONSOLE_APP, {"--script", script, "--text", "--screenshot", lastShot}, out), 0);

  const std::string atFrame10 =
      screen({{0, "red plain"}, {5, "          at rowx5"}, {7, "on blue"}});
  EXPECT_EQ(readFile(early), atFrame10);
  const Shot first = readPng(earlyShot);
  EXPECT_EQ(textOf(first), atFrame10);
  // Bold red ink in the first cell, blue paper under "on blue" (5-bit channels widened by
  // repeating their top bits).
  bool red = false;
  for (int i = 0; i < 64; ++i) red = red || first.at(i % 8, i / 8) == 0xFF0000;
  EXPECT_TRUE(red);
  EXPECT_EQ(first.at(0, 7 * 8), 0x000084u);

  const std::string atEnd = screen({{2, "          at rowx5"},
                                    {4, "on blue"},
                                    {26, "bottom"},
                                    {27, "line 1"},
                                    {28, "line 2"},
                                    {29, "line 3"}});
  EXPECT_EQ(readFile(out), atEnd) << "--text prints the screen, and the app's printf does not "
                                     "reach the terminal once the console has it";
  EXPECT_EQ(textOf(readPng(lastShot)), atEnd);
}

// The lower screen reads as text too: at the end after the upper one, and in the script's
// text verb when named; a screen the verb does not know is a script error.
TEST(ConsoleRun, LowerScreenReadsAsText) {
  const std::string out = tempPath("both_stdout"), lower = tempPath("lower.txt");
  const std::string script = tempPath("lower.script");
  std::ofstream(script) << "10 text " << lower << " bottom\n";
  for (const auto& f : {out, lower}) std::filesystem::remove(f);

  ASSERT_EQ(runApp(CONSOLE_APP, {"--script", script, "--text", "--bottom-text"}, out), 0);

  std::vector<std::string> lines(30);
  lines[3] = "  on the lower screen";
  std::string lowerScreen;
  for (const std::string& line : lines) lowerScreen += line + "\n";
  EXPECT_EQ(readFile(lower), lowerScreen);
  const std::string both = readFile(out);
  ASSERT_GT(both.size(), lowerScreen.size());
  EXPECT_EQ(both.substr(both.size() - lowerScreen.size()), lowerScreen);
  EXPECT_NE(both.find("at rowx5"), std::string::npos) << "the upper screen comes first";

  std::ofstream(script) << "10 text " << lower << " left\n";
  EXPECT_EQ(runApp(CONSOLE_APP, {"--script", script}, out), 1);
}

// A C++ app's std::cout, std::cerr and std::clog reach the console as its printf does.
TEST(ConsoleRun, CppStreamsPrintOnTheScreen) {
  const std::string out = tempPath("cout_stdout");
  std::filesystem::remove(out);
  ASSERT_EQ(runApp(COUT_APP, {"--text"}, out), 0);
  EXPECT_EQ(readFile(out), screen({{2, "cout 42"}, {3, "cerr"}, {4, "clog"}}));
}

}  // namespace
