// Runs a small app's frame loop against the simulated applet manager, with the buttons, the
// lid and the HOME menu acting at given vertical blanks, and reads back what the trace shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/loader/run.h"
#include "sim/services/applet_manager.h"

namespace apttest {

// One button, lid or HOME menu action at a vertical blank (frame 0: before the app starts):
// "home", "power", "sleep", "wake", "resume" or "close".
struct Action {
  uint64_t frame;
  std::string verb;
};

struct LifecycleRun {
  quill::sim::RunResult result;
  // In order: "<Command>" for each applet manager request ("AppletUtility <id>" for the
  // utilities), "gsp <Command>" for the GPU commands the lifecycle sends (with the result's
  // name after it when the service refused), "speed-up" for each
  // lookup of the power service, and "mark <text>" for what the app marks.
  std::vector<std::string> events;
  // What the applet manager was sent, as of the last vertical blank.
  std::vector<quill::sim::AppletManager::Parameter> sentParameters;
  std::vector<uint8_t> captureInfo;
  // The vertical blanks at which both screens showed the HOME menu's picture.
  std::vector<uint64_t> menuFrames;
};

struct LifecycleApp {
  uint32_t runFlags = 0;
  // The app leaves its loop (START) after this many frames in which aptMainLoop said true.
  int framesUntilStart = 1000;
  std::vector<Action> actions;
};

LifecycleRun runLifecycle(const LifecycleApp& app);

// The events from the one after `from` up to the one before `to` ("" for the ends).
std::vector<std::string> between(const std::vector<std::string>& events, const std::string& from,
                                 const std::string& to);
// Only the applet manager's commands.
std::vector<std::string> aptCommands(const std::vector<std::string>& events);

}  // namespace apttest
