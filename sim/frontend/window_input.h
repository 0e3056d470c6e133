// What the window's keyboard and mouse do on the console, as script lines: the mouse on the
// lower screen is the stylus, keys are buttons, the circle pad, the sliders, the lid and the
// HOME menu, or the software keyboard's keys while it shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/hw/input.h"
#include "sim/hw/system_status.h"

union SDL_Event;

namespace quill::sim {

// The keys, for the help text and the README.
extern const char kWindowKeysHelp[];

class WindowInput {
 public:
  // The script lines an event stands for, oldest first (none for most events). Mouse
  // positions are in the composed picture's pixels (400 x 480).
  std::vector<std::string> translate(const SDL_Event& event);
  // While the software keyboard shows, keys type into it: text as typed, Return confirms,
  // Escape cancels, Backspace erases; no key presses a button then (releases still go out).
  void setKeyboardShows(bool shows) { keyboardShows_ = shows; }

 private:
  std::vector<std::string> key(int keycode, bool down);
  std::vector<std::string> stylus(int x, int y);
  // A circle pad key held or let go: the pad pushed to its edge the ways held.
  std::vector<std::string> circle(int keycode, bool down);
  // A slider key: the slider one step up or down.
  std::vector<std::string> slider(int keycode);

  bool lidClosed_ = false;
  bool mouseDown_ = false;
  std::optional<TouchPoint> touching_;
  bool closeSent_ = false;
  bool keyboardShows_ = false;
  unsigned circleHeld_ = 0;  // bit i: kCircleKeys[i] held
  // The sliders where the run starts them (system_status.h), moved only by these keys.
  int volume_ = SystemSettings::kVolumeTop;
  int slider3D_ = 0;
};

}  // namespace quill::sim
