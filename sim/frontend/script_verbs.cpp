// The verbs of the input timeline, one row each: name, the words it takes, and a prepare
// function that checks the words and returns what happens at the event's frame. A new verb is
// a row here and its prepare function.
#include "sim/frontend/screenshot.h"
#include "sim/frontend/script.h"
#include "sim/hw/hardware.h"
#include "sim/kernel/run_status.h"

namespace quill::sim {

namespace {

// "screenshot FILE": a PNG of what the screens show at that frame.
EventAction screenshot(VerbWords& words) {
  const std::string path = words[0];
  if (const std::string why = unwritableReason(path); !why.empty()) {
    words.refuse("cannot write " + path + ": " + why);
  }
  return [path](EventContext& at) {
    std::string error;
    if (!writeScreenshot(path, at.hardware().display, error)) {
      at.fail(kUsage, "cannot write the screenshot " + path + ": " + error);
    }
  };
}

// "end": asks the app to close, as --frames does.
EventAction end(VerbWords&) {
  return [](EventContext& at) { at.requestClose(); };
}

constexpr Verb kVerbs[] = {
    {"screenshot", "FILE", 1, 1, screenshot},
    {"end", "", 0, 0, end},
};

}  // namespace

std::span<const Verb> scriptVerbs() {
  return kVerbs;
}

}  // namespace quill::sim
