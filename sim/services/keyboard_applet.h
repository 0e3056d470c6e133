// The software keyboard stand-in (APPID_SOFTWARE_KEYBOARD, 0x401). Its parameter block is the
// SwkbdState record the runtime's client sends (include/3ds/applets/swkbd_state.h, shared by
// both sides); it answers with the record, its result and text filled in.
//
// The answer comes from the script ("keyboard \"TEXT\"" confirms TEXT with the confirm
// button, "keyboard cancel" presses the cancel button), checked against the configuration as
// keyboard_rules.h says; an answer scripted while no keyboard shows is kept for the next one.
// With --window the user types into it: the text keys type, Backspace erases, Return confirms
// (a text the rules refuse stays, with the reason shown, as on the console) and Escape
// cancels. HOME and power close it only when its features allow them (SWKBD_ALLOW_HOME,
// SWKBD_ALLOW_POWER); the application is then told of the button once it has the answer.
//
// What it shows: on the upper screen the application's last frame (darkened with
// SWKBD_DARKEN_TOP_SCREEN) under a panel with the text (or the hint while there is none;
// '*' for hidden characters) and its length; on the lower screen the keys (a number pad, or
// rows of digits and letters) and the buttons' texts.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "include/3ds/applets/swkbd_state.h"
#include "sim/services/library_applet.h"

namespace quill::sim {

class KeyboardApplet final : public LibraryApplet {
 public:
  explicit KeyboardApplet(Devices devices);

  // The script's answer: `text` confirmed, or cancel when empty.
  void answer(std::optional<std::u16string> text);
  // The window's keys, acted on only while a keyboard shows.
  void type(const std::u16string& text);
  void erase();
  void enter();
  void escape();

  bool press(Button button) override;

 protected:
  void begin(const std::vector<uint8_t>& block) override;
  std::vector<uint8_t> cancelled() override;

 private:
  // Confirms `text`: closes with the confirm button's result, or, for a text the rules
  // refuse, closes with the refusal's result when `refusalCloses` (the script) or shows the
  // reason and stays (the window).
  void confirm(const std::u16string& text, bool refusalCloses);
  void cancel();
  void close(int32_t result, const std::u16string& text, std::optional<Button> then = {});
  std::vector<uint8_t> answerWith(int32_t result, const std::u16string& text) const;
  void redraw();
  std::string shown(const std::u16string& text) const;

  SwkbdState state_{};
  std::u16string text_;
  std::string refusal_;  // why the window's last Return was refused, shown until the next key
  std::deque<std::optional<std::u16string>> kept_;
};

}  // namespace quill::sim
