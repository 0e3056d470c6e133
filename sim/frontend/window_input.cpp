/*
 * An SDL event goes into translate() and comes out as script lines, often none. Key events pass
 * through a fixed order of lookups, with the software keyboard ahead of everything else for
 * presses. State kept between events (held pad keys, slider positions, the last stylus point, the
 * lid) lets a line carry a resulting value, not a change, and lets repeated input be dropped.
 * setKeyboardShows() has to be current before each translate(), since it decides where a key press
 * goes.
 */
#include "sim/frontend/window_input.h"

#include <SDL.h>

#include <iterator>

#include "sim/frontend/screenshot.h"
#include "sim/hw/display.h"

namespace quill::sim {

const char kWindowKeysHelp[] =
    "arrows D-pad, X A, Z B, S X, A Y, Q L, W R, Return START, Backspace SELECT, H HOME, "
    "P power, L lid (close/open), F1 resume, F2 close (the HOME menu's), keypad 8 4 6 2 the "
    "circle pad (pushed to its edge), - and = the volume slider, [ and ] the 3D slider, mouse "
    "on the lower screen the stylus; while the software keyboard shows, keys type into it, "
    "Return confirms, Escape cancels, Backspace erases";

namespace {

// Keys held as the console's buttons (by the names the script's "press" takes).
struct ButtonKey {
  SDL_Keycode key;
  const char* button;
};
constexpr ButtonKey kButtonKeys[] = {
    {SDLK_UP, "DUP"}, {SDLK_DOWN, "DDOWN"}, {SDLK_LEFT, "DLEFT"},   {SDLK_RIGHT, "DRIGHT"},
    {SDLK_x, "A"},    {SDLK_z, "B"},        {SDLK_s, "X"},          {SDLK_a, "Y"},
    {SDLK_q, "L"},    {SDLK_w, "R"},        {SDLK_RETURN, "START"}, {SDLK_BACKSPACE, "SELECT"},
};

// Keys that are one event when pressed.
struct ActionKey {
  SDL_Keycode key;
  const char* line;
};
constexpr ActionKey kActionKeys[] = {
    {SDLK_h, "home"}, {SDLK_p, "power"}, {SDLK_F1, "resume"}, {SDLK_F2, "close"}};

// The window's keys for the software keyboard, as the "keyboard" verb takes them.
struct KeyboardKey {
  SDL_Keycode key;
  const char* line;
};
constexpr KeyboardKey kKeyboardKeys[] = {{SDLK_RETURN, "keyboard enter"},
                                         {SDLK_KP_ENTER, "keyboard enter"},
                                         {SDLK_ESCAPE, "keyboard escape"},
                                         {SDLK_BACKSPACE, "keyboard erase"}};

// `text` as the script's quoted text.
std::string quotedText(const char* text) {
  // Quotes and backslashes inside the text get a backslash in front, so that they do not end the
  // quoted text early: a"b becomes "a\"b".
  std::string out = "\"";
  for (const char* c = text; *c != 0; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

// The circle pad's keys, each the pad pushed to its edge one way.
struct CircleKey {
  SDL_Keycode key;
  // A unit direction with y growing upwards; circle() multiplies it by kCircleReach.
  int dx, dy;
};
constexpr CircleKey kCircleKeys[] = {
    {SDLK_KP_8, 0, 1}, {SDLK_KP_2, 0, -1}, {SDLK_KP_4, -1, 0}, {SDLK_KP_6, 1, 0}};

// The sliders' keys: the volume in eighths of its travel, the 3D slider in tenths.
constexpr int kVolumeStep = 8, k3DStep = 10;

int clamp(int value, int top) {
  return value < 0 ? 0 : value > top ? top : value;
}

// The lower screen's top left corner in the composed picture: centred across its width, and below
// the upper screen's rows.
constexpr int kLowerLeft = (kScreenshotWidth - Display::width(Screen::Bottom)) / 2;
constexpr int kLowerTop = Display::kHeight;

}  // namespace

std::vector<std::string> WindowInput::translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Without this a held key would keep toggling the lid or stepping a slider; each press
      // counts once.
      if (event.key.repeat) return {};
      return key(event.key.keysym.sym, event.type == SDL_KEYDOWN);
    case SDL_TEXTINPUT:
      // Typed characters arrive here, apart from their key events, which is why key() yields
      // nothing for a letter while the keyboard shows.
      if (!keyboardShows_) return {};
      return {"keyboard type " + quotedText(event.text.text)};
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button != SDL_BUTTON_LEFT) return {};
      // Set even when the press lands outside the lower screen, so dragging onto it with the
      // button held starts a touch there.
      mouseDown_ = true;
      return stylus(event.button.x, event.button.y);
    case SDL_MOUSEMOTION:
      return mouseDown_ ? stylus(event.motion.x, event.motion.y) : std::vector<std::string>{};
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) return {};
      mouseDown_ = false;
      // The pointer may never have reached the lower screen while the button was down; there is
      // then no touch to end.
      if (!touching_) return {};
      touching_.reset();
      return {"untouch"};
    case SDL_QUIT:
      // Closing the window closes the app, as the console's system would; once.
      if (closeSent_) return {};
      closeSent_ = true;
      return {"close"};
    default:
      return {};
  }
}

std::vector<std::string> WindowInput::key(int keycode, bool down) {
  // Only presses are diverted, so a button already held when the keyboard appears is still let go.
  // The reverse also happens: Return pressed into the keyboard gives "keyboard enter", and its
  // release gives "release START".
  if (down && keyboardShows_) {
    for (const KeyboardKey& k : kKeyboardKeys) {
      if (k.key == keycode) return {k.line};
    }
    return {};
  }
  for (const ButtonKey& b : kButtonKeys) {
    if (b.key == keycode) return {std::string(down ? "press " : "release ") + b.button};
  }
  for (const CircleKey& c : kCircleKeys) {
    if (c.key == keycode) return circle(keycode, down);
  }
  // What follows acts once per press; letting releases through would flip the lid back at once and
  // step the sliders twice.
  if (!down) return {};
  if (auto line = slider(keycode); !line.empty()) return line;
  for (const ActionKey& a : kActionKeys) {
    if (a.key == keycode) return {a.line};
  }
  if (keycode == SDLK_l) {
    lidClosed_ = !lidClosed_;
    return {lidClosed_ ? "sleep" : "wake"};
  }
  return {};
}

std::vector<std::string> WindowInput::circle(int keycode, bool down) {
  int dx = 0, dy = 0;
  // One pass updates the key's own bit and sums the directions of all held keys, the bit being
  // changed before it is tested. With keypad 8 and 6 held the mask is 9 and both axes are at
  // kCircleReach; letting go of 8 leaves only x. Opposite keys cancel out, and with none held the
  // line is "circle 0 0", which recentres the pad.
  for (unsigned i = 0; i < std::size(kCircleKeys); i++) {
    if (kCircleKeys[i].key == keycode)
      circleHeld_ = down ? circleHeld_ | 1u << i : circleHeld_ & ~(1u << i);
    if (circleHeld_ & 1u << i) {
      dx += kCircleKeys[i].dx * kCircleReach;
      dy += kCircleKeys[i].dy * kCircleReach;
    }
  }
  return {"circle " + std::to_string(dx) + " " + std::to_string(dy)};
}

std::vector<std::string> WindowInput::slider(int keycode) {
  switch (keycode) {
    case SDLK_MINUS:
    case SDLK_EQUALS:
      volume_ = clamp(volume_ + (keycode == SDLK_MINUS ? -kVolumeStep : kVolumeStep),
                      SystemSettings::kVolumeTop);
      return {"volume " + std::to_string(volume_)};
    case SDLK_LEFTBRACKET:
    case SDLK_RIGHTBRACKET:
      // At either end of the travel the key still yields a line, with the value unchanged: the
      // left bracket at 0 gives "slider3d 0".
      slider3D_ = clamp(slider3D_ + (keycode == SDLK_LEFTBRACKET ? -k3DStep : k3DStep), 100);
      return {"slider3d " + std::to_string(slider3D_)};
    default:
      return {};
  }
}

// The stylus follows the pointer while the button is down and the pointer is on the lower
// screen; elsewhere it stays where it was.
std::vector<std::string> WindowInput::stylus(int x, int y) {
  const int tx = x - kLowerLeft;
  const int ty = y - kLowerTop;
  // Checked before the conversion to uint16_t, where a negative offset would wrap to a large
  // coordinate.
  if (tx < 0 || ty < 0 || tx >= kTouchWidth || ty >= kTouchHeight) return {};
  const TouchPoint point{static_cast<uint16_t>(tx), static_cast<uint16_t>(ty)};
  // Motion that stays on the same pixel adds no line.
  if (touching_ && touching_->x == point.x && touching_->y == point.y) return {};
  touching_ = point;
  return {"touch " + std::to_string(tx) + " " + std::to_string(ty)};
}

}  // namespace quill::sim
