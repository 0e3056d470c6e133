// The front end as a user meets it: the options, the script's checks before anything runs,
// and the timeline's close request, with simulated processes where it needs one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "sim/frontend/front_end.h"
#include "sim/frontend/live_events.h"
#include "sim/frontend/timeline.h"
#include "sim/frontend/window_input.h"
#include "sim/hw/hardware.h"
#include "tests/support/guest.h"

namespace {

using quill::sim::Hardware;
using quill::sim::RunOptions;
using quill::sim::RunResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// What one call of frontEnd left behind. The status is -1 until frontEndMain returns, so it cannot
// be mistaken for the 0 of a good run.
struct FrontEndRun {
  int status = -1;
  std::string out;
  std::string err;
  bool ran = false;    // whether the process was started at all
  RunOptions options;  // what it was started with
};

using Body = std::function<int(int, char**)>;

// Given to the front end as the app's own path, and expected back as the first of the app's
// arguments unless --plain is used.
constexpr const char* kAppPath = "/apps/app";

// Runs the front end on `words` (after the program's name). With a body, the process runs it
// as its main; without one, the run is only recorded. `adjust` may change the options the
// front end starts the process with.
FrontEndRun frontEnd(std::vector<std::string> words, Body body = {},
                     std::function<void(RunOptions&)> adjust = {}) {
  // `words` is taken by value because argv points into its strings. The program's name has to go
  // in before the pointers are taken: inserting later would move the strings and leave argv
  // dangling.
  words.insert(words.begin(), "app");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  FrontEndRun run;
  // GoogleTest allows one capture of a stream at a time, so both are started just before the front
  // end runs and taken back right after it, which leaves the streams free for the next call in the
  // same test.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The lambda stands in for starting the process. The front end calls it with the finished
  // options once the words and the script have passed its checks; when it refuses them the lambda
  // is not called and `ran` stays false.
  run.status = quill::sim::frontEndMain(static_cast<int>(argv.size()), argv.data(), 1, kAppPath,
                                        [&](const RunOptions& given) {
                                          run.ran = true;
                                          // Recorded before `adjust` works on its own copy, so the
                                          // tests see what the front end chose and not what a test
                                          // changed.
                                          run.options = given;
                                          // A default result counts as a run that ended well: the
                                          // tests without a body expect status 0 from it.
                                          if (!body) return RunResult{};
                                          RunOptions options = given;
                                          if (adjust) adjust(options);
                                          return quill::test::runGuest(options, body);
                                        });
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// The prefix keeps the names apart from other files in the shared temporary folder. The same name
// gives the same path each time, so a test that needs two files at once must use two names.
std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quill_frontend_" + name)).string();
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// front end opens the path. Opening it empties the file first, so nothing of an earlier script
// under that name remains.
std::string writeScript(const std::string& name, const std::string& text) {
  const std::string path = tempPath(name);
  std::ofstream(path) << text;
  return path;
}

TEST(Options, HelpGoesToStandardOutputWithEachDefault) {
  const FrontEndRun run = frontEnd({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.ran);
  EXPECT_EQ(run.err, "");
  // Each piece is looked for by itself, so neither the order of the options nor the text between
  // them matters. The languages are checked by the two ends of their list, the last of which
  // carries the default after the equals sign.
  for (const char* line :
       {"--script FILE", "--frames N", "--screenshot FILE", "--heap N=0x1800000",
        "--linear-heap N=0x2000000", "--appid N=0x300",
        "--model old|new|3ds|3dsxl|new3ds|2ds|new3dsxl|new2dsxl=old", "--language jp|en|fr",
        "tw=en", "--region jpn|usa|eur|aus|chn|kor|twn=usa", "--country CODE=US",
        "--wifi STRENGTH=0", "--seed N=0", "-- ARGS...", "--record FILE", "--window", "--scale N=2",
        "F1 resume, F2 close"}) {
    EXPECT_THAT(run.out, HasSubstr(line));
  }
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("--window-capture")));  // for tests only
}

TEST(Options, ValuesTakeEitherFormAndArgumentsFollowTheSeparator) {
  // The second --heap comes after the separator, so it must reach the app as a plain word and
  // leave the heap size at 0x1000000. --refuse is given twice, once in each form, and its values
  // add up in order where a later one could have replaced the first.
  const FrontEndRun run =
      frontEnd({"--heap=0x1000000", "--linear-heap", "0x800000", "--model=new", "--refuse=fs:USER",
                "--refuse", "hid:USER", "--seed=7", "--", "one", "--heap"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(run.options.heapSize, 0x1000000u);
  EXPECT_EQ(run.options.linearHeapSize, 0x800000u);
  EXPECT_EQ(run.options.model, quill::sim::Model::New);
  EXPECT_THAT(run.options.refuse, ElementsAre("fs:USER", "hid:USER"));
  EXPECT_EQ(run.options.seed, 7u);
  EXPECT_THAT(run.options.args, ElementsAre(kAppPath, "one", "--heap"));
}

// The system's settings by name; a model by name sets the configuration's model code and the
// memory layout of the old or New line it belongs to.
TEST(Options, SystemSettings) {
  struct Case {
    std::vector<std::string> words;
    quill::sim::Model model;
    uint8_t systemModel, language, region, country, wifi;
  };
  using quill::sim::Model;
  // The numbers are the model code, language, region, country and wifi, in that order. The first
  // row holds the defaults, which the model rows keep apart from the model itself: 2ds gives the
  // old memory layout with code 3, new2dsxl the New one with code 5. Country codes are looked up
  // by their letters, as GB gives 110 and JP gives 1.
  const Case cases[] = {
      {{}, Model::Old, 0, 1, 1, 49, 0},
      {{"--model=new"}, Model::New, 2, 1, 1, 49, 0},
      {{"--model", "2ds"}, Model::Old, 3, 1, 1, 49, 0},
      {{"--model=new2dsxl"}, Model::New, 5, 1, 1, 49, 0},
      {{"--language=tw", "--region", "twn", "--country=GB", "--wifi=3"},
       Model::Old,
       0,
       11,
       6,
       110,
       3},
      {{"--language=jp", "--region=jpn", "--country=JP"}, Model::Old, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const FrontEndRun run = frontEnd(c.words);
    ASSERT_EQ(run.status, 0) << run.err;
    const quill::sim::SystemSettings& s = run.options.system;
    EXPECT_EQ(run.options.model, c.model);
    EXPECT_EQ(s.model, c.systemModel);
    EXPECT_EQ(s.language, c.language);
    EXPECT_EQ(s.region, c.region);
    EXPECT_EQ(s.country, c.country);
    EXPECT_EQ(s.wifi, c.wifi);
  }
}

TEST(Options, TheLoaderHandsTheAppItsOwnPathFirst) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> args;
  };
  // A separator with nothing after it gives the same list as no separator. The empty word in the
  // third row must survive as an argument of its own, so the list there has three entries.
  const Case cases[] = {
      {{}, {kAppPath}},
      {{"--"}, {kAppPath}},
      {{"--", "crash", ""}, {kAppPath, "crash", ""}},
      {{"--plain"}, {}},  // no loader, no argument list
  };
  for (const Case& c : cases) {
    const FrontEndRun run = frontEnd(c.words);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.options.args, c.args) << testing::PrintToString(c.words);
  }
}

TEST(Options, MistakesAreUsageErrorsThatSayWhat) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // Every row must fail before a process starts, with status 1. Two of them differ in how the
  // missing folder is noticed: the screenshot's message names the folder, while the record's ends
  // in the system's own error text. A scale of 3 is in range and is refused just because there is
  // no window. The script row relies on no test writing a file called no_such_script.
  const Case cases[] = {
      {{"returns"},
       "unexpected word 'returns': the app's arguments go after --, as in app [options] -- "
       "returns"},
      {{"--frobnicate=1"}, "unknown option --frobnicate"},
      {{"--frames", "ten"}, "bad value for --frames: ten"},
      {{"--heap=-4096"}, "bad value for --heap: -4096"},
      {{"--language=english"}, "bad value for --language: english"},
      {{"--country=us"}, "bad value for --country: us"},
      {{"--wifi=4"}, "bad value for --wifi: 4"},
      {{"--model=n3ds"}, "bad value for --model: n3ds"},
      {{"--script", tempPath("no_such_script")}, "cannot read the script"},
      {{"--screenshot", "/no/such/folder/shot.png"},
       "cannot write /no/such/folder/shot.png: the folder /no/such/folder does not exist"},
      {{"--record", "/no/such/folder/run.script"},
       "cannot write /no/such/folder/run.script: No such file or directory"},
      {{"--window", "--scale", "0"}, "bad value for --scale: 0"},
      {{"--window", "--scale", "9"}, "bad value for --scale: 9"},
      {{"--scale", "3"}, "--scale is about the window: it needs --window"},
      {{"--window", "--window-capture", "shot.png"}, "bad value for --window-capture: shot.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    const FrontEndRun run = frontEnd(c.words);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.ran);
    EXPECT_THAT(run.err, HasSubstr(c.error));
  }
}

TEST(Script, EachKindOfErrorNamesItsLineBeforeAnythingRuns) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // after "PATH:"
  };
  const Case cases[] = {
      {"unknown verb", "# a comment\n1 end\n\n3 fly\n", "4: unknown verb 'fly' (verbs: "},
      {"bad frame number", "12x end\n", "1: bad frame number '12x'"},
      {"negative frame", "  -1 end\n", "1: bad frame number '-1'"},
      {"frame beyond 32 bits", "0x100000000 end\n", "1: bad frame number '0x100000000'"},
      {"decreasing frame", "5 end # close\n5 end\n4 end\n",
       "3: frame 4 comes after frame 5 of line 2: frames never decrease"},
      {"no verb", "7   # just a frame\n", "1: frame 7 has no verb"},
      {"words after a verb that takes none", "1 end now\n", "1: 'end' takes no words"},
      {"missing word", "1 screenshot\n", "1: 'screenshot FILE' takes the words FILE"},
      {"screenshot into no folder", "2 screenshot /no/such/folder/a.png\n",
       "1: screenshot: cannot write /no/such/folder/a.png: the folder /no/such/folder does not "
       "exist"},
      {"a quoted text that does not end", "1 end\n2 keyboard \"Ann # Lee\n",
       "2: a quoted text without its closing '\"'"},
      {"a keyboard answer neither quoted nor cancel", "1 keyboard Ann\n",
       "1: keyboard: takes \"TEXT\", cancel, type \"TEXT\", erase, enter or escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one path, which works because each row rewrites the file before its own run.
    const std::string path = writeScript("errors.script", c.text);
    const FrontEndRun run = frontEnd({"--script", path}, [](int, char**) { return 0; });
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.ran);
    EXPECT_THAT(run.err, HasSubstr(path + ":" + c.error));
  }
}

TEST(Options, ARunWithNothingToEndItSaysSo) {
  // An end at frame 0 is enough: no body is given, so the script is parsed but no process plays
  // it.
  const std::string script = writeScript("quiet.script", "0 end\n");
  struct Case {
    std::vector<std::string> words;
    bool said;
  };
  const Case cases[] = {
      {{}, true},
      {{"--", "--frames", "3"}, true},  // the app's words, not the front end's
      {{"--frames", "3"}, false},
      {{"--script", script}, false},
      {{"--realtime"}, false},
  };
  for (const Case& c : cases) {
    const FrontEndRun run = frontEnd(c.words);
    ASSERT_EQ(run.status, 0) << run.err;
    // Comparing the search result with `said` checks both directions at once: the notice must
    // appear in the first two rows and must be absent from the rest.
    EXPECT_EQ(run.err.find("the run ends only when the app ends by itself; Ctrl-C stops it") !=
                  std::string::npos,
              c.said)
        << testing::PrintToString(c.words) << run.err;
  }
}

// A quoted text is one word, spaces, '#' and escaped quotes included; the comment after it
// is not.
TEST(Script, AQuotedTextIsOneWord) {
  std::istringstream text(
      "1 keyboard \"Ann # Lee\"  # the name\n"
      "2 keyboard \"say \\\"hi\\\" \\\\ bye\"\n"
      "3 keyboard \"\"\n");
  std::string error;
  const auto script = quill::sim::parseScript(text, "script", error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->events.size(), 3u);
  EXPECT_EQ(script->events[0].text, "keyboard \"Ann # Lee\"");
  EXPECT_EQ(script->events[1].text, "keyboard \"say \\\"hi\\\" \\\\ bye\"");
  EXPECT_EQ(script->events[2].text, "keyboard \"\"");
  quill::sim::VerbWords words({"\"say \\\"hi\\\" \\\\ bye\"", "cancel"});
  EXPECT_EQ(words.quoted(0), "say \"hi\" \\ bye");
  EXPECT_EQ(words.quoted(1), std::nullopt);
}

TEST(Script, InputEndedInTheFrameThatStartedItIsWarnedAboutAndKept) {
  // The app samples its input once a frame, so a press and its release in one frame leave nothing
  // to see. B goes down and up in frame 3 and is warned about; A goes down in frame 3 and up in
  // frame 4 and is not. A second touch in frame 5 just moves the stylus, but the untouch after it
  // ends a touch that began in that same frame.
  const std::string path = writeScript("tap.script",
                                       "3 press A B\n"
                                       "3 release B\n"  // line 2: B in the same frame
                                       "4 release A\n"  // a frame later: seen
                                       "5 touch 10 10\n"
                                       "5 touch 20 20\n"  // a move, not an end
                                       "5 untouch\n"      // line 6
                                       "6 release A\n"    // nothing of frame 6 started
                                       "7 circle 50 0\n"
                                       "7 circle 0 0\n"  // line 9: the push is never sampled
                                       "8 circle 9 9\n");
  const FrontEndRun run = frontEnd({"--script", path});
  EXPECT_EQ(run.status, 0) << run.err;  // a warning, not a refusal: the script runs as written
  EXPECT_THAT(run.err, HasSubstr(path + ":2: 'release B' ends in frame 3 what the same frame "
                                        "started, so the app never sees it"));
  EXPECT_THAT(run.err, HasSubstr(path + ":6: 'untouch' ends in frame 5"));
  EXPECT_THAT(run.err, HasSubstr(path + ":9: 'circle 0 0' ends in frame 7"));
  // The colons around the number keep a line from matching inside another one, or a frame number
  // from being taken for a line.
  for (const char* line : {":3:", ":5:", ":7:", ":8:", ":10:"})
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr(path + line)));
}

TEST(Script, DashReadsStandardInput) {
  std::istringstream input("0 end\n1 fly\n");
  // std::cin is pointed at the test's own buffer and set back before the checks. Without that it
  // would keep a pointer to `input` after the test has destroyed it, and later reads would use
  // freed memory.
  std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
  const FrontEndRun run = frontEnd({"--script", "-"}, [](int, char**) { return 0; });
  std::cin.rdbuf(saved);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("standard input:2: unknown verb 'fly'"));
}

// Sleeps for good: it never ends by itself, and never looks deadlocked.
int sleepForever(int, char**) {
  // The time is in nanoseconds, so each sleep lasts one second. A sleep has a known end, which
  // means there is always something left to happen.
  for (;;) svcSleepThread(1000000000);
}

// Waits for good on an event nothing signals: deadlocked once nothing else is left to happen.
int waitForever(int, char**) {
  Handle never;
  svcCreateEvent(&never, RESET_ONESHOT);
  // A timeout of -1 waits without limit, and no code holds the handle to signal it, so the return
  // below is not reached in practice.
  svcWaitSynchronization(never, -1);
  return 0;
}

// A system that cannot hand the request on (the applet manager holds one for an app not yet
// started, so this stands in for a system without one).
void refuseCloseRequests(RunOptions& options) {
  // The old function is copied into the new one before the assignment replaces it; reading it
  // through `options` at call time would make the function call itself. The copy runs first, so
  // the deliver function set after it takes the place of any that it installed.
  options.attachHardware = [attach = options.attachHardware](Hardware& hardware) {
    attach(hardware);
    hardware.closeRequest.setDeliver([] { return false; });
  };
}

// SDL and what it brings take longer to load than a short run takes: only a window opens them.
TEST(Options, ARunWithoutAWindowLoadsNoWindowLibrary) {
  // The library would show up in the maps of the whole test process, so this holds as long as no
  // earlier test in the same process opened a window. The SDL header is used here for its event
  // types and constants, which need no library.
  const FrontEndRun run = frontEnd({"--frames", "3"}, sleepForever, refuseCloseRequests);
  ASSERT_TRUE(run.ran);
  std::ifstream maps("/proc/self/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), {}};
  EXPECT_THAT(mapped, Not(HasSubstr("libSDL2"))) << "linked in, or opened without a window";
  EXPECT_THAT(mapped, Not(HasSubstr("libX11")));
}

TEST(Timeline, CloseRequestNothingCanDeliverEndsTheRunAtItsFrame) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Body body;
    const char* message;
  };
  const std::string script = writeScript("end.script", "# close at 5\n5 end\n");
  // At about 60 frames a second, frame 900 comes after some 15 seconds.
  const std::string late = writeScript("late_end.script", "900 end\n");
  // The message tells where the request came from: --frames gives just the frame, while a script
  // also gives its line, here 2 because the comment above it counts.
  const Case cases[] = {
      {"--frames",
       {"--frames", "3"},
       sleepForever,
       "frame 3: asked to close but nothing can deliver the request"},
      {"the script's end",
       {"--script", script},
       sleepForever,
       "script line 2, frame 5: asked to close but nothing can deliver the request"},
      // 900 frames is past the 10 seconds after which a wait nothing can end is a deadlock:
      // the pending event holds that off until it has been delivered.
      {"an event still to come is something left to happen",
       {"--script", late},
       waitForever,
       "script line 1, frame 900: asked to close but nothing can deliver the request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrontEndRun run = frontEnd(c.words, c.body, refuseCloseRequests);
    // An app that outstays its 600 frames also ends with status 3, so the message below is what
    // tells the two apart.
    EXPECT_EQ(run.status, 3);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("deadlock")));
  }
}

TEST(Timeline, AnAppAskedToCloseHas600Frames) {
  std::vector<uint64_t> askedAt;
  const std::string script = writeScript("touch.script", "0 touch 3 4\n");
  const std::string recordPath = tempPath("closing.record");
  const FrontEndRun run = frontEnd(
      {"--frames", "2", "--script", script, "--record", recordPath}, sleepForever,
      [&](RunOptions& options) {
        // The deliver function returns true, so the request counts as handed on and the 600 frames
        // begin. It refers to `hardware`, which is good while the run lasts, and notes the frame
        // in `askedAt`, which belongs to the test and is read after the run.
        options.attachHardware = [&askedAt, attach = options.attachHardware](Hardware& hardware) {
          attach(hardware);
          hardware.closeRequest.setDeliver([&askedAt, &hardware] {
            askedAt.push_back(hardware.vblank.frame());
            return true;
          });
        };
      });
  EXPECT_EQ(run.status, 3);
  // A single entry also shows that the request was made once and not again in the frames that
  // followed.
  EXPECT_THAT(askedAt, ElementsAre(2u));
  // --frames's close request is recorded as the script's "end", so the record replays it.
  std::ifstream record(recordPath);
  std::stringstream recorded;
  recorded << record.rdbuf();
  // The touch written for frame 0 is recorded under frame 1, where it went in. The limit is
  // counted from the request: asked at frame 2, the app is given up on at frame 2 + 600 = 602.
  EXPECT_EQ(recorded.str(), "1 touch 3 4\n2 end\n");
  EXPECT_THAT(run.err, HasSubstr("frame 602: the app did not end within 600 frames of being "
                                 "asked to close at frame 2"));
}

// What the window sends arrives while the app runs, and goes in at the next vertical blank,
// after that frame's script events; a line the verb table refuses is dropped.
TEST(Timeline, LiveEventsAreDeliveredAtTheNextVerticalBlank) {
  std::istringstream text("2 press A\n");
  std::string error;
  auto script = quill::sim::parseScript(text, "script", error);
  ASSERT_TRUE(script) << error;
  quill::sim::Timeline timeline(std::move(*script), std::nullopt);
  quill::sim::LiveEvents live;
  // The timeline is given a pointer to `live`, so `live` has to outlast the run. The script's
  // event at frame 2 comes before anything is pushed and shows that both sources end in the same
  // list.
  timeline.setLiveEvents(&live);
  std::vector<std::string> delivered;
  timeline.onDelivered([&delivered](uint64_t frame, const std::string& event) {
    delivered.push_back(std::to_string(frame) + " " + event);
  });
  std::optional<quill::sim::TouchPoint> touched;
  RunOptions options;
  options.attachHardware = [&timeline](Hardware& hardware) { timeline.attach(hardware); };
  // The touch point is copied out while the hardware is at hand, so that the checks after the run
  // can read it.
  options.runEnded = [&touched](Hardware& hardware) { touched = hardware.input.touchPoint(); };
  const RunResult result = quill::test::runGuest(options, [&live](int, char**) {
    svcSleepThread(50'000'000);  // past frame 2
    live.push("touch 5 6");
    live.push("frobnicate");
    live.push("release A");
    // 50 ms is about three frames, so at least one vertical blank passes before the process
    // returns. Without this sleep it could end with the pushed lines still waiting.
    svcSleepThread(50'000'000);
    return 0;
  });
  EXPECT_EQ(result.status, 0) << result.message;
  // Four events were sent, one by the script and three live, and the unknown verb is missing from
  // the list. The check stops the test on another size, since the lines below index the list.
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[0], "2 press A");
  EXPECT_THAT(delivered[1], ::testing::MatchesRegex("[0-9]+ touch 5 6"));
  // The exact frame depends on when the push fell, so it is only bounded from below. std::stoul
  // reads the number and stops at the space. Both live lines must carry the same frame, as they
  // were pushed together.
  EXPECT_GT(std::stoul(delivered[1]), 2u);
  EXPECT_EQ(std::stoul(delivered[2]), std::stoul(delivered[1]));
  EXPECT_THAT(delivered[2], ::testing::EndsWith(" release A"));
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->x, 5);
  EXPECT_EQ(touched->y, 6);
}

// The window's keys and mouse as script lines, in the composed picture's pixels (the lower
// screen from x 40, y 240, 320 x 240).
SDL_Event keyEvent(SDL_Keycode key, bool down) {
  // The event starts zeroed, so its repeat count is 0 and it reads as a fresh press. A test that
  // wants a key's auto-repeat sets the count itself.
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event mouseEvent(uint32_t type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  // SDL_Event is a union, and motion and button events keep their position in different members,
  // so the type decides which one is filled.
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

TEST(WindowInput, EventsBecomeTheScriptsLines) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::string> lines;
  };
  SDL_Event repeat = keyEvent(SDLK_x, true);
  repeat.key.repeat = 1;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Picture points lose the lower screen's origin (40, 240): 359, 479 becomes 319, 239 and 50, 250
  // becomes 10, 10. A move to the same point gives no line, nor does one off the screen. The
  // circle pad goes to 156 on each pushed axis and is reported again whenever a key changes. The
  // volume starts at its top, so a step up stays at 63 and one down gives 55; the 3D slider starts
  // at 0 and moves by 10.
  const Case cases[] = {
      {"buttons are held while their keys are",
       {keyEvent(SDLK_UP, true), keyEvent(SDLK_x, true), repeat, keyEvent(SDLK_a, true),
        keyEvent(SDLK_RETURN, true), keyEvent(SDLK_UP, false)},
       {"press DUP", "press A", "press Y", "press START", "release DUP"}},
      {"the lid closes and opens; HOME, power and the HOME menu act when pressed",
       {keyEvent(SDLK_l, true), keyEvent(SDLK_l, false), keyEvent(SDLK_l, true),
        keyEvent(SDLK_h, true), keyEvent(SDLK_h, false), keyEvent(SDLK_p, true),
        keyEvent(SDLK_F1, true), keyEvent(SDLK_F2, true), keyEvent(SDLK_k, true)},
       {"sleep", "wake", "home", "power", "resume", "close"}},
      {"the stylus follows the pointer on the lower screen's corners while held",
       {mouseEvent(SDL_MOUSEMOTION, 100, 300), mouseEvent(SDL_MOUSEBUTTONDOWN, 40, 240),
        mouseEvent(SDL_MOUSEMOTION, 40, 240), mouseEvent(SDL_MOUSEMOTION, 359, 479),
        mouseEvent(SDL_MOUSEBUTTONUP, 359, 479), mouseEvent(SDL_MOUSEMOTION, 200, 300)},
       {"touch 0 0", "touch 319 239", "untouch"}},
      {"off the lower screen the stylus stays up, or where it was",
       {mouseEvent(SDL_MOUSEBUTTONDOWN, 39, 300), mouseEvent(SDL_MOUSEMOTION, 200, 239),
        mouseEvent(SDL_MOUSEBUTTONUP, 200, 239), mouseEvent(SDL_MOUSEBUTTONDOWN, 50, 250),
        mouseEvent(SDL_MOUSEMOTION, 360, 250), mouseEvent(SDL_MOUSEMOTION, 50, 480),
        mouseEvent(SDL_MOUSEBUTTONUP, 50, 480)},
       {"touch 10 10", "untouch"}},
      {"the circle pad's keys push it to its edge, two of them diagonally, until let go",
       {keyEvent(SDLK_KP_6, true), keyEvent(SDLK_KP_8, true), keyEvent(SDLK_KP_6, false),
        keyEvent(SDLK_KP_8, false), keyEvent(SDLK_KP_4, true), keyEvent(SDLK_KP_2, true)},
       {"circle 156 0", "circle 156 156", "circle 0 156", "circle 0 0", "circle -156 0",
        "circle -156 -156"}},
      {"the sliders step from where a run starts them and stop at their ends",
       {keyEvent(SDLK_EQUALS, true), keyEvent(SDLK_MINUS, true), keyEvent(SDLK_MINUS, false),
        keyEvent(SDLK_LEFTBRACKET, true), keyEvent(SDLK_RIGHTBRACKET, true),
        keyEvent(SDLK_RIGHTBRACKET, true)},
       {"volume 63", "volume 55", "slider3d 0", "slider3d 10", "slider3d 20"}},
      {"closing the window closes the app, once", {quit, quit}, {"close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The translator remembers held keys, the lid, the stylus and the sliders, so each row needs a
    // fresh one to start from a known state.
    quill::sim::WindowInput input;
    std::vector<std::string> lines;
    for (const SDL_Event& e : c.events) {
      for (std::string& line : input.translate(e)) lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, c.lines);
  }
}

SDL_Event textEvent(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event's text is a fixed array: snprintf cuts a longer text to fit and still ends it with a
  // zero.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  return e;
}

// While the software keyboard shows, keys type into it and press no button; a key held from
// before is still let go. Without it, typed text is nothing.
TEST(WindowInput, KeysTypeIntoTheKeyboardWhileItShows) {
  // One translator serves both calls, because the key pressed in the first is let go in the
  // second, after the keyboard has appeared.
  quill::sim::WindowInput input;
  auto lines = [&input](std::vector<SDL_Event> events) {
    std::vector<std::string> out;
    for (const SDL_Event& e : events) {
      for (std::string& line : input.translate(e)) out.push_back(std::move(line));
    }
    return out;
  };
  EXPECT_THAT(lines({keyEvent(SDLK_x, true), textEvent("x")}), ElementsAre("press A"));
  input.setKeyboardShows(true);
  EXPECT_THAT(lines({keyEvent(SDLK_x, false), keyEvent(SDLK_a, true), textEvent("a\"\\"),
                     keyEvent(SDLK_BACKSPACE, true), keyEvent(SDLK_RETURN, true),
                     keyEvent(SDLK_ESCAPE, true), keyEvent(SDLK_h, true)}),
              ElementsAre("release A", "keyboard type \"a\\\"\\\\\"", "keyboard erase",
                          "keyboard enter", "keyboard escape"));
}

TEST(LiveEvents, OnlyTheLastOfTouchesInARowIsKept) {
  quill::sim::LiveEvents live;
  // A touch replaces the one before it only when nothing lies between them: 2 2 takes the place of
  // 1 1, but 3 3 leaves 2 2 alone because of the press, so the order of stylus and buttons is
  // kept.
  for (const char* line : {"touch 1 1", "touch 2 2", "press A", "touch 3 3", "touch 4 4"})
    live.push(line);
  EXPECT_THAT(live.take(), ElementsAre("touch 2 2", "press A", "touch 4 4"));
  // Taking the lines also empties the list, so an event is not delivered twice.
  EXPECT_TRUE(live.take().empty());
}

}  // namespace
