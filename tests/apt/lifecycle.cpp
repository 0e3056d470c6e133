/*
 * Runs a small guest app in the simulator while scripted button, lid and menu actions strike at
 * chosen vertical blanks, then turns the run's trace into a list of short event strings. The
 * hardware hook drives the applet manager and records what it was sent and when the menu's picture
 * shows, while the app marks its own progress through debug output. Both end up in one temporary
 * file, which is parsed only after the guest has finished. The remaining helpers cut that list
 * down for comparisons.
 */
#include "tests/apt/lifecycle.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include <3ds.h>

#include "sim/hw/hardware.h"
#include "sim/services/applet_manager.h"
#include "sim/services/home_menu.h"
#include "source/internal.h"
#include "tests/support/guest.h"

namespace apttest {

namespace {

constexpr s64 kFrameNs = 16715000;  // about one vertical blank

void mark(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(std::strlen(text)));
}

const char* statusName(APT_AppStatus status) {
  static const char* const names[] = {"NOTINITIALIZED", "RUNNING",   "SUSPENDED",        "EXITING",
                                      "SUSPENDING",     "SLEEPMODE", "PREPARE_SLEEPMODE"};
  return status < 7 ? names[status] : "?";
}

// The small app: the GPU right as the framebuffer manager would hold it, the applet manager,
// and a frame loop that ends on START or when aptMainLoop says so.
int lifecycleApp(int framesUntilStart) {
  srvInit();
  gspInit();
  GSPGPU_AcquireRight(0);
  aptInit();
  mark("started");
  int frames = 0;
  while (aptMainLoop()) {
    // The count goes up before the test, so with framesUntilStart 10 ten frames sleep in full and
    // the eleventh true aptMainLoop marks START.
    if (++frames > framesUntilStart) {
      mark("START");
      break;
    }
    svcSleepThread(kFrameNs);
  }
  char text[48];
  std::snprintf(text, sizeof text, "loop left %s", statusName(aptGetStatus()));
  mark(text);
  aptExit();
  // Read after aptExit, so the mark tells what the exit left in place.
  mark(__system_retAddr != nullptr ? "exited to the loader" : "exited, the process ends");
  GSPGPU_ReleaseRight();
  gspExit();
  srvExit();
  return 0;
}

using Verb = bool (quill::sim::AppletManager::*)();
// Lookups use at(), so a misspelt verb throws instead of being skipped.
const std::map<std::string, Verb> kVerbs = {
    {"home", &quill::sim::AppletManager::pressHome},
    {"power", &quill::sim::AppletManager::pressPower},
    {"sleep", &quill::sim::AppletManager::closeLid},
    {"wake", &quill::sim::AppletManager::openLid},
    {"resume", &quill::sim::AppletManager::resume},
    {"close", &quill::sim::AppletManager::requestClose},
};

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// A service name in two request words, as GetServiceHandle carries it.
std::string nameOf(const std::string& w1, const std::string& w2) {
  // The words are hexadecimal text and the first character sits in the lowest byte: 3a6d7470 and
  // 6d737973 give "ptm:sysm". Eight characters fill both words, so the ninth byte of name keeps it
  // terminated.
  const uint32_t words[2] = {static_cast<uint32_t>(std::stoul(w1, nullptr, 16)),
                             static_cast<uint32_t>(std::stoul(w2, nullptr, 16))};
  char name[9] = {};
  std::memcpy(name, words, 8);
  return name;
}

std::vector<std::string> eventsOf(FILE* trace) {
  std::rewind(trace);
  std::string text;
  for (int c; (c = std::fgetc(trace)) != EOF;) text += static_cast<char>(c);
  std::istringstream lines(text);
  std::vector<std::string> events;
  std::map<std::string, std::string> utilityId;  // by thread: the last utility request's id
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = fields(line);
    if (f.size() < 5) continue;
    const std::string &thread = f[1], &who = f[2], &what = f[3];
    const bool apt = who.rfind("APT:", 0) == 0;
    // The id stands only in the request line, while the event is made from the later note. It is
    // kept per thread because requests of two threads may interleave. The hexadecimal field
    // becomes decimal, so 0000000a would read "10".
    if (apt && what == ">" && f[4] == "004b00c2" && f.size() > 5) {
      utilityId[thread] = std::to_string(std::stoul(f[5], nullptr, 16));
    } else if (apt && what == "note") {
      events.push_back(f[4] == "AppletUtility" ? "AppletUtility " + utilityId[thread] : f[4]);
    } else if (who == "gsp::Gpu" && what == "note" && f[4] != "RegisterInterruptRelayQueue") {
      const bool refused = f.size() > 6 && f[6] != "Success";
      events.push_back("gsp " + f[4] + (refused ? " " + f[6] : ""));
    } else if (who == "srv:" && what == ">" && f[4] == "00050100" && f.size() > 6 &&
               nameOf(f[5], f[6]) == "ptm:sysm") {
      events.push_back("speed-up");
    } else if (who == "debug" && what == "note") {
      // Taken from the whole line, since a mark's text has spaces that fields() would split at.
      const size_t open = line.find('"');
      events.push_back("mark " + line.substr(open + 1, line.rfind('"') - open - 1));
    }
  }
  return events;
}

}  // namespace

LifecycleRun runLifecycle(const LifecycleApp& app) {
  FILE* trace = std::tmpfile();
  std::vector<std::string> debug;
  quill::sim::RunOptions options;
  options.runFlags = app.runFlags;
  options.trace = trace;
  options.debugOutput = &debug;
  options.failOnLeak = true;
  const std::vector<Action> actions = app.actions;
  LifecycleRun run;
  options.attachHardware = [actions, &run](quill::sim::Hardware& hardware) {
    quill::sim::AppletManager* applets = hardware.applets;
    // Frame 0: before the app runs at all (nothing else runs yet, so no lock is needed).
    for (const Action& a : actions) {
      if (a.frame == 0) (applets->*kVerbs.at(a.verb))();
    }
    // The idle jump must not pass an action by.
    hardware.vblank.neededFrames([actions, &hardware]() -> std::optional<uint64_t> {
      // Finds the nearest action strictly after the current frame: with actions at 5 and 12, frame
      // 5 gives 12 and frame 12 gives nothing.
      std::optional<uint64_t> next;
      for (const Action& a : actions) {
        if (a.frame > hardware.vblank.frame()) next = std::min(next.value_or(a.frame), a.frame);
      }
      return next;
    });
    hardware.vblank.onVBlank(
        quill::sim::VBlank::Stage::Timeline, [actions, applets, &run, &hardware](uint64_t frame) {
          // Actions come before the screens are compared, and those sharing a frame run in list
          // order, so a "home" listed before a "sleep" is pressed first.
          for (const Action& a : actions) {
            if (a.frame == frame) (applets->*kVerbs.at(a.verb))();
          }
          using quill::sim::HomeMenu;
          using quill::sim::Screen;
          const quill::sim::Display& display = hardware.display;
          if (display.render(Screen::Top) == HomeMenu::picture(Screen::Top) &&
              display.render(Screen::Bottom) == HomeMenu::picture(Screen::Bottom)) {
            run.menuFrames.push_back(frame);
          }
          // Overwritten at each blank, so anything sent after the last one is missing from the
          // result.
          run.sentParameters = applets->sentParameters;
          run.captureInfo = applets->captureInfo;
        });
  };
  const int frames = app.framesUntilStart;
  run.result =
      quill::test::runGuest(options, [frames](int, char**) { return lifecycleApp(frames); });
  run.events = eventsOf(trace);
  std::fclose(trace);
  return run;
}

// Uses the first `from` and then the first `to` after it. A missing `from` gives an empty list, a
// missing `to` runs to the end.
std::vector<std::string> between(const std::vector<std::string>& events, const std::string& from,
                                 const std::string& to) {
  auto begin = events.begin();
  if (!from.empty()) {
    begin = std::find(events.begin(), events.end(), from);
    if (begin != events.end()) ++begin;
  }
  auto end = to.empty() ? events.end() : std::find(begin, events.end(), to);
  return {begin, end};
}

std::vector<std::string> aptCommands(const std::vector<std::string>& events) {
  std::vector<std::string> commands;
  for (const std::string& e : events) {
    // Works by exclusion, so a new kind of event in eventsOf would count as a command until it is
    // ruled out here.
    if (e.rfind("gsp ", 0) != 0 && e != "speed-up" && e.rfind("mark ", 0) != 0)
      commands.push_back(e);
  }
  return commands;
}

}  // namespace apttest
