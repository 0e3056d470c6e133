// The touch app as a user runs it: scripts through the front end, the decoded screen, the
// exit status, the trace and the screenshots.
//
// Golden screenshots live in golden/, one per script in scripts/. After a deliberate change to
// what the app shows, regenerate them with
//   QUILL_UPDATE_GOLDEN=1 ctest --test-dir build/host -R TouchposGolden
// and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/png_picture.h"

namespace {

namespace fs = std::filesystem;

struct AppRun {
  int status = -1;
  std::string out;  // standard output: the decoded screen of --text
  std::string err;
};

// A scratch directory of its own for each run, so the files a script writes stay apart.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("quill_touchpos_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the app in `dir` with a script holding `lines` and the options.
AppRun runApp(const fs::path& dir, const std::string& lines, const std::string& options) {
  std::ofstream(dir / "run.script") << lines;
  const std::string command = "cd " + dir.string() + " && " + TOUCHPOS + " --script run.script " +
                              options + " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  AppRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(dir / "out.txt");
  run.err = slurp(dir / "err.txt");
  return run;
}

// The first four rows of a decoded screen: the two the app writes are rows 2 and 3.
std::string topRows(const std::string& screen) {
  std::istringstream in(screen);
  std::string rows, line;
  for (int i = 0; i < 4 && std::getline(in, line); ++i) rows += line + "\n";
  return rows;
}

std::string shows(const char* x, const char* y) {
  return std::string("\n\nX:") + x + "\nY:" + y + "\n";
}

TEST(Touchpos, EachTouchIsShownAtRowsTwoAndThreeOverwritingTheLast) {
  const fs::path dir = scratch("touches");
  const AppRun run = runApp(dir,
                         "4 text none.txt\n"
                         "5 touch 5 123\n"
                         "6 text first.txt\n"
                         "7 touch 319 9\n"
                         "10 text second.txt\n"
                         "11 touch 0 239\n"
                         "14 text corner.txt\n"
                         "15 untouch\n"
                         "18 text lifted.txt\n"
                         "20 press START\n",
                         "");
  ASSERT_EQ(run.status, 0) << run.err;
  const struct {
    const char* file;
    std::string rows;
  } frames[] = {
      {"none.txt", shows("000", "000")},     {"first.txt", shows("005", "123")},
      {"second.txt", shows("319", "009")},   {"corner.txt", shows("000", "239")},
      {"lifted.txt", shows("000", "000")},
  };
  for (const auto& f : frames) EXPECT_EQ(topRows(slurp(dir / f.file)), f.rows) << f.file;
}

TEST(Touchpos, StartEndsTheRunWithNothingDrawnInThatFrame) {
  // The touch moves in the very frame START goes down: the loop leaves before it prints.
  const AppRun run = runApp(scratch("start"), "3 touch 1 2\n10 touch 300 200\n10 press START\n",
                         "--text");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(topRows(run.out), shows("001", "002"));
  EXPECT_NE(run.err.find("the app exited with code 0"), std::string::npos) << run.err;
}

TEST(Touchpos, TheSystemsCloseEndsItTheSameWay) {
  for (const char* how : {"8 close\n", "8 end\n", "5 home\n8 close\n"}) {
    const AppRun run = runApp(scratch("close"), std::string("3 touch 1 2\n") + how, "");
    EXPECT_EQ(run.status, 0) << how << run.err;
    EXPECT_NE(run.err.find("the app exited with code 0"), std::string::npos) << how << run.err;
  }
  const AppRun frames = runApp(scratch("frames"), "3 touch 1 2\n", "--frames 10 --text");
  EXPECT_EQ(frames.status, 0) << frames.err;
  EXPECT_EQ(topRows(frames.out), shows("001", "002"));
}

TEST(Touchpos, TheDisplayGoesOnAfterTheHomeMenu) {
  const fs::path dir = scratch("home");
  const AppRun run = runApp(dir,
                         "3 touch 10 20\n6 home\n10 text menu.txt\n12 resume\n"
                         "14 touch 30 40\n18 text back.txt\n20 press START\n",
                         "");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(dir / "menu.txt").find("X:"), std::string::npos) << "the HOME menu shows";
  EXPECT_EQ(topRows(slurp(dir / "back.txt")), shows("030", "040"));
}

TEST(Touchpos, LoaderAndPlainStartsBothWork) {
  for (const char* start : {"", "--plain"}) {
    const AppRun run = runApp(scratch("start_kind"), "3 touch 7 8\n8 press START\n",
                           std::string("--text ") + start);
    EXPECT_EQ(run.status, 0) << start << run.err;
    EXPECT_EQ(topRows(run.out), shows("007", "008")) << start;
  }
}

TEST(Touchpos, TheSameScriptGivesTheSameTraceAndPictures) {
  const std::string script = slurp(fs::path(TOUCHPOS_TESTS) / "scripts/home.script");
  std::string traces[2], pictures[2], menus[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path dir = scratch("same" + std::to_string(i));
    const AppRun run = runApp(dir, script, "--trace run.trace --screenshot end.png");
    ASSERT_EQ(run.status, 0) << run.err;
    traces[i] = slurp(dir / "run.trace");
    pictures[i] = slurp(dir / "end.png");
    menus[i] = slurp(dir / "home-menu.png");
    // Two pictures that were never written would compare equal.
    ASSERT_FALSE(pictures[i].empty()) << "run " << i << " wrote no end picture";
    ASSERT_FALSE(menus[i].empty()) << "run " << i << " wrote no HOME menu picture";
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_TRUE(traces[0] == traces[1]) << "the traces differ";
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the end pictures differ";
  EXPECT_TRUE(menus[0] == menus[1]) << "the HOME menu pictures differ";
}

TEST(TouchposGolden, ScriptedRunsMatchTheirPicturesPixelForPixel) {
  const fs::path tests(TOUCHPOS_TESTS);
  const bool update = std::getenv("QUILL_UPDATE_GOLDEN") != nullptr;
  std::vector<fs::path> rewritten;
  for (const char* name : {"touches", "home", "untouched"}) {
    SCOPED_TRACE(name);
    const fs::path dir = scratch(std::string("golden_") + name);
    const AppRun run = runApp(dir, slurp(tests / "scripts" / (std::string(name) + ".script")),
                           "--screenshot end.png");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::pair<fs::path, fs::path>> shots = {
        {dir / "end.png", tests / "golden" / (std::string(name) + ".png")}};
    if (fs::exists(dir / "home-menu.png"))
      shots.push_back({dir / "home-menu.png", tests / "golden" / "home-menu.png"});
    for (const auto& [shot, golden] : shots) {
      if (update) {
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
        rewritten.push_back(golden);
        continue;
      }
      std::string error;
      const quill::test::Picture got = quill::test::readPng(shot.string(), error);
      const quill::test::Picture want = quill::test::readPng(golden.string(), error);
      ASSERT_TRUE(error.empty()) << error;
      EXPECT_EQ(got.width, 400);
      EXPECT_EQ(got.height, 480);
      EXPECT_TRUE(got == want) << shot << " differs from " << golden;
    }
  }
  // A rewritten picture matches itself: that proves nothing, so the run says what it did.
  if (update) {
    std::string files;
    for (const fs::path& golden : rewritten) files += "\n  " + golden.string();
    GTEST_SKIP() << "QUILL_UPDATE_GOLDEN is set: rewrote, compared nothing; look at them before "
                    "committing:"
                 << files;
  }
}

}  // namespace
