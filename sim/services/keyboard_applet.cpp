/*
 * Runs the software keyboard: copies the client's record, edits a text under its limits and hands
 * the record back with a result. The text is either built up by type() and erase() and sent by
 * enter(), or comes whole through answer(), which keeps it for later when no keyboard shows. Both
 * ways meet in confirm(), where the rules judge it, and close() then builds the reply and finishes
 * the applet.
 */
#include "sim/services/keyboard_applet.h"

#include <cstring>

#include "sim/services/applet_canvas.h"
#include "sim/services/applet_text.h"
#include "sim/services/keyboard_rules.h"

namespace quill::sim {

namespace {

constexpr Rgb kPanel = {0xf4, 0xf4, 0xf0}, kInk = {0x20, 0x20, 0x20}, kHint = {0x90, 0x90, 0x90},
              kBoard = {0xc8, 0xcc, 0xd4}, kKey = {0xff, 0xff, 0xff}, kBar = {0x50, 0x58, 0x68},
              kBarInk = {0xff, 0xff, 0xff}, kWarn = {0xb0, 0x20, 0x20};

// Places count from the left of the button bar: 0 left, 1 middle, 2 right.
constexpr int kConfirmPlace = 2, kCancelPlace = 0;

// The keys of the lower screen, a row each.
const char16_t* const kLetterRows[] = {u"1234567890", u"QWERTYUIOP", u"ASDFGHJKL", u"ZXCVBNM"};

// Each key a 3 x 3-cell square, its character in the middle, one cell apart.
void drawKeys(AppletCanvas& canvas, const std::u16string* rows, int count) {
  for (int r = 0; r < count; ++r) {
    // A key takes 3 cells and a gap of 1, with no gap after the last: seven keys are 27 cells wide
    // and start at column 6 of 40.
    const int width = int(rows[r].size()) * 4 - 1;
    const int left = (canvas.columns() - width) / 2;
    for (size_t k = 0; k < rows[r].size(); ++k) {
      const int col = left + int(k) * 4, row = 3 + r * 5;
      canvas.fill(col * 8, row * 8, 24, 24, kKey);
      // A 0 leaves the key blank, as for a numpad side key that the record does not set.
      if (rows[r][k] != 0) canvas.text(col + 1, row + 1, std::u16string(1, rows[r][k]), kInk, kKey);
    }
  }
}

// A text field of the record: up to `room` units, ended early by a 0.
std::u16string fieldText(const uint16_t* units, size_t room) {
  size_t n = 0;
  while (n < room && units[n] != 0) ++n;
  return {units, units + n};
}

}  // namespace

KeyboardApplet::KeyboardApplet(Devices devices)
    : LibraryApplet(std::move(devices), "keyboard", sizeof(SwkbdState)) {}

void KeyboardApplet::begin(const std::vector<uint8_t>& block) {
  // The block must hold at least sizeof(SwkbdState) bytes, the size the constructor gives the base
  // class.
  std::memcpy(&state_, block.data(), sizeof state_);
  refusal_.clear();
  // A record no client of this runtime sends: the keyboard closes at once, as the console's
  // does on a configuration it cannot show.
  if (state_.num_buttons < 1 || state_.num_buttons > 3 || state_.max_text_len < 1 ||
      state_.max_text_len > SWKBD_TEXT_UNITS || state_.text_len > state_.max_text_len) {
    note("a configuration it cannot show: closes at once");
    close(SWKBD_INVALID_INPUT, {});
    return;
  }
  // The copy goes by length, not by a closing 0; the check above has already held text_len to
  // SWKBD_TEXT_UNITS.
  text_.assign(state_.text, state_.text + state_.text_len);
  const std::u16string hint = fieldText(state_.hint_text, SWKBD_HINT_UNITS);
  note("shows: type " + std::to_string(state_.type) + ", " + std::to_string(state_.num_buttons) +
       " button(s), at most " + std::to_string(state_.max_text_len) + " characters, hint \"" +
       utf8Of(hint) + "\"");
  redraw();
  // One kept answer is used per keyboard, oldest first, and the rest wait for later ones. An entry
  // without a value is a kept cancel.
  if (!kept_.empty()) {
    auto kept = std::move(kept_.front());
    kept_.pop_front();
    note("takes the answer the script gave before it showed");
    answer(std::move(kept));
  }
}

// A keyboard with one button has no cancel button: it closes without one (SWKBD_NONE).
std::vector<uint8_t> KeyboardApplet::cancelled() {
  return answerWith(buttonResult(state_, kCancelPlace), {});
}

void KeyboardApplet::answer(std::optional<std::u16string> text) {
  if (!showing()) {
    note("no keyboard shows: the answer is kept for the next one");
    kept_.push_back(std::move(text));
    return;
  }
  // No text means cancel, while an empty text is still confirmed and judged.
  if (text) {
    confirm(*text, true);
  } else {
    cancel();
  }
}

void KeyboardApplet::type(const std::u16string& text) {
  if (!showing()) return;
  refusal_.clear();
  for (char16_t c : text) {
    // Units past the limit are dropped: with a limit of 5 and "abc" in the field, typing "xyz"
    // adds only x and y.
    if (text_.size() < state_.max_text_len) text_ += c;
  }
  redraw();
}

void KeyboardApplet::erase() {
  if (!showing()) return;
  refusal_.clear();
  if (!text_.empty()) text_.pop_back();
  redraw();
}

void KeyboardApplet::enter() {
  if (!showing()) return;
  confirm(text_, false);
}

void KeyboardApplet::escape() {
  if (!showing()) return;
  cancel();
}

bool KeyboardApplet::press(Button button) {
  const bool home = button == Button::Home;
  // Any button other than Home is treated as power.
  const uint32_t allowedBy = home ? SWKBD_ALLOW_HOME : SWKBD_ALLOW_POWER;
  const char* name = home ? "HOME" : "power";
  if (!(state_.features & allowedBy)) {
    note(std::string(name) + " button: this keyboard does not allow it; it stays");
    return false;
  }
  note(std::string(name) + " button: closes the keyboard");
  close(home ? SWKBD_HOMEPRESSED : SWKBD_POWERPRESSED, {}, button);
  return true;
}

// An empty verdict.why means the text is accepted. On a refusal, true (a whole answer) closes with
// the verdict's result and no text, while false (the enter key) keeps the typed text and shows the
// reason on the upper screen.
void KeyboardApplet::confirm(const std::u16string& text, bool refusalCloses) {
  const KeyboardVerdict verdict = judgeText(state_, text, kConfirmPlace);
  if (verdict.why.empty()) {
    note("confirmed " + shown(text) + ": result " + std::to_string(verdict.result));
    close(verdict.result, text);
    return;
  }
  note(shown(text) + " refused (" + verdict.why + ")" +
       (refusalCloses ? ": result " + std::to_string(verdict.result) : "; the keyboard stays"));
  if (refusalCloses) {
    close(verdict.result, {});
    return;
  }
  refusal_ = verdict.why;
  redraw();
}

void KeyboardApplet::cancel() {
  const int32_t result = buttonResult(state_, kCancelPlace);
  note("cancelled: result " + std::to_string(result));
  close(result, {});
}

void KeyboardApplet::close(int32_t result, const std::u16string& text, std::optional<Button> then) {
  finish(answerWith(result, text), then);
}

std::vector<uint8_t> KeyboardApplet::answerWith(int32_t result, const std::u16string& text) const {
  // Starting from the client's own record sends every field but the result and the text back as it
  // came.
  SwkbdState answer = state_;
  answer.result = result;
  // The cap keeps the copy below inside the field whatever length the caller passes. The whole
  // field is cleared first so that no end of the old text stays behind a shorter new one.
  answer.text_len = static_cast<uint16_t>(std::min<size_t>(text.size(), SWKBD_TEXT_UNITS));
  std::memset(answer.text, 0, sizeof answer.text);
  std::memcpy(answer.text, text.data(), answer.text_len * sizeof(char16_t));
  std::vector<uint8_t> bytes(sizeof answer);
  std::memcpy(bytes.data(), &answer, sizeof answer);
  return bytes;
}

// The trace shows a hidden text by its length only.
std::string KeyboardApplet::shown(const std::u16string& text) const {
  if (state_.password_mode != SWKBD_PASSWORD_NONE)
    return "a hidden text of " + std::to_string(text.size()) + " characters";
  return "\"" + utf8Of(text) + "\"";
}

// Paints both screens anew from state_, text_ and refusal_, so a caller must update these before
// the call.
void KeyboardApplet::redraw() {
  AppletCanvas top(Screen::Top, lastUpperFrame(), state_.features & SWKBD_DARKEN_TOP_SCREEN);
  top.fill(8, 88, 384, 64, kPanel);
  std::u16string field = text_;
  if (state_.password_mode != SWKBD_PASSWORD_NONE) {
    const bool lastShows = state_.password_mode == SWKBD_PASSWORD_HIDE_DELAY && !field.empty();
    // Only the copy is masked; text_ keeps the real characters. In the delay mode "abcd" becomes
    // "***d", otherwise "****". The 1 is added to i because subtracting it from an unsigned size
    // would wrap for an empty field.
    for (size_t i = 0; i + (lastShows ? 1 : 0) < field.size(); ++i) field[i] = u'*';
  }
  if (field.empty()) {
    top.text(2, 13, fieldText(state_.hint_text, SWKBD_HINT_UNITS), kHint, kPanel);
  } else {
    // The end of a text longer than the panel.
    const size_t room = 46;
    // The panel spans cells 1 to 48, so 46 units from cell 2 leave one cell free on each side. A
    // text of 50 units loses its first 4.
    top.text(2, 13, field.size() > room ? field.substr(field.size() - room) : field, kInk, kPanel);
  }
  top.text(2, 16, utf16Of(std::to_string(text_.size()) + "/" + std::to_string(state_.max_text_len)),
           kHint, kPanel);
  if (!refusal_.empty()) top.text(12, 16, utf16Of(refusal_), kWarn, kPanel);

  AppletCanvas bottom(Screen::Bottom, kBoard);
  if (state_.type == SWKBD_TYPE_NUMPAD) {
    // The last row is built from a character list, so a 0 in it still counts as a key and u'0'
    // stays in the middle column.
    const std::u16string rows[] = {
        u"123",
        u"456",
        u"789",
        {char16_t(state_.numpad_keys[0]), u'0', char16_t(state_.numpad_keys[1])}};
    drawKeys(bottom, rows, 4);
  } else {
    std::u16string rows[4];
    for (int r = 0; r < 4; ++r) rows[r] = kLetterRows[r];
    drawKeys(bottom, rows, 4);
  }
  bottom.fill(0, 216, 320, 24, kBar);
  for (int place = 0; place < 3; ++place) {
    if (buttonResult(state_, place) == SWKBD_NONE) continue;
    const std::u16string label = fieldText(state_.button_text[place], SWKBD_BUTTON_TEXT_UNITS);
    // Left labels start at column 1, middle ones are centred and right ones end at column 38: a
    // label of 6 units starts at 1, 17 or 33.
    const int col = place == 0   ? 1
                    : place == 1 ? (40 - int(label.size())) / 2
                                 : 39 - int(label.size());
    bottom.text(col, 28, label, kBarInk, kBar);
  }
  show(top.take(), bottom.take());
}

}  // namespace quill::sim
