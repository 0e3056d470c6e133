#include "sim/frontend/window_input.h"

#include <SDL.h>

#include "sim/frontend/screenshot.h"
#include "sim/hw/display.h"

namespace quill::sim {

const char kWindowKeysHelp[] =
    "arrows D-pad, X A, Z B, S X, A Y, Q L, W R, Return START, Backspace SELECT, H HOME, "
    "P power, L lid (close/open), F1 resume, F2 close (the HOME menu's), mouse on the lower "
    "screen the stylus; while the software keyboard shows, keys type into it, Return confirms, "
    "Escape cancels, Backspace erases";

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
  std::string out = "\"";
  for (const char* c = text; *c != 0; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

constexpr int kLowerLeft = (kScreenshotWidth - Display::width(Screen::Bottom)) / 2;
constexpr int kLowerTop = Display::kHeight;

}  // namespace

std::vector<std::string> WindowInput::translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.repeat) return {};
      return key(event.key.keysym.sym, event.type == SDL_KEYDOWN);
    case SDL_TEXTINPUT:
      if (!keyboardShows_) return {};
      return {"keyboard type " + quotedText(event.text.text)};
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button != SDL_BUTTON_LEFT) return {};
      mouseDown_ = true;
      return stylus(event.button.x, event.button.y);
    case SDL_MOUSEMOTION:
      return mouseDown_ ? stylus(event.motion.x, event.motion.y) : std::vector<std::string>{};
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) return {};
      mouseDown_ = false;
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
  if (down && keyboardShows_) {
    for (const KeyboardKey& k : kKeyboardKeys) {
      if (k.key == keycode) return {k.line};
    }
    return {};
  }
  for (const ButtonKey& b : kButtonKeys) {
    if (b.key == keycode) return {std::string(down ? "press " : "release ") + b.button};
  }
  if (!down) return {};
  for (const ActionKey& a : kActionKeys) {
    if (a.key == keycode) return {a.line};
  }
  if (keycode == SDLK_l) {
    lidClosed_ = !lidClosed_;
    return {lidClosed_ ? "sleep" : "wake"};
  }
  return {};
}

// The stylus follows the pointer while the button is down and the pointer is on the lower
// screen; elsewhere it stays where it was.
std::vector<std::string> WindowInput::stylus(int x, int y) {
  const int tx = x - kLowerLeft;
  const int ty = y - kLowerTop;
  if (tx < 0 || ty < 0 || tx >= kTouchWidth || ty >= kTouchHeight) return {};
  const TouchPoint point{static_cast<uint16_t>(tx), static_cast<uint16_t>(ty)};
  if (touching_ && touching_->x == point.x && touching_->y == point.y) return {};
  touching_ = point;
  return {"touch " + std::to_string(tx) + " " + std::to_string(ty)};
}

}  // namespace quill::sim
