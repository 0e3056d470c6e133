/*
 * Shows an error message over the application's last frame and waits for a button. begin copies
 * the parameter block into conf_, reports the message and draws both screens; frame then looks for
 * a fresh press of a closing button, while press handles HOME and power. Each way out answers
 * through answerWith, which needs the conf_ that begin stored.
 */
#include "sim/services/error_applet.h"

#include <cstdio>
#include <cstring>

#include "sim/hw/input.h"
#include "sim/kernel/trace_text.h"
#include "sim/services/applet_canvas.h"
#include "sim/services/applet_text.h"

namespace quill::sim {

namespace {

constexpr Rgb kPanel = {0xf4, 0xf4, 0xf0}, kInk = {0x20, 0x20, 0x20}, kBoard = {0xd8, 0xdc, 0xe0},
              kBar = {0x50, 0x58, 0x68}, kBarInk = {0xff, 0xff, 0xff};
constexpr int kColumns = 46, kFirstRow = 6, kLastRow = 23;

// The buttons that close it: A, B and START (the KEY_ bits).
constexpr uint32_t kCloseButtons = (1u << 0) | (1u << 1) | (1u << 3);

std::string messageOf(const errorConf& conf) {
  if (conf.type == ERROR_CODE) {
    const auto code = static_cast<uint32_t>(conf.error_code);
    // The code 22812 gives 2 and 2812, so "002-2812"; digits above the seventh are dropped. The
    // unsigned cast keeps a minus sign out.
    return formatted("Error Code: %03u-%04u", code / 10000 % 1000, code % 10000);
  }
  // A length beyond the record's text counts as no text, so nothing is read past the array.
  const size_t units = conf.text_len <= ERROR_TEXT_UNITS ? conf.text_len : 0;
  return utf8Of(std::u16string(conf.text, conf.text + units));
}

// The message in lines of at most kColumns characters, broken at spaces where it can be, and
// at every line break.
std::vector<std::u16string> linesOf(const std::u16string& message) {
  std::vector<std::u16string> lines(1);
  for (char16_t c : message) {
    if (c == u'\n') {
      lines.emplace_back();
      continue;
    }
    std::u16string& line = lines.back();
    // Wraps only when a further character arrives, so a line of exactly 46 stays whole. The word
    // after the last space moves down; without a space the line is cut here.
    if (line.size() == size_t(kColumns)) {
      const size_t space = line.rfind(u' ');
      std::u16string rest = space == std::u16string::npos ? u"" : line.substr(space + 1);
      if (space != std::u16string::npos) line.erase(space);
      lines.push_back(std::move(rest));
    }
    lines.back() += c;
  }
  return lines;
}

}  // namespace

ErrorApplet::ErrorApplet(Devices devices)
    : LibraryApplet(std::move(devices), "error display", sizeof(errorConf)) {}

void ErrorApplet::begin(const std::vector<uint8_t>& block) {
  std::memcpy(&conf_, block.data(), sizeof conf_);
  // Buttons already down at the start must be released before they can close the display.
  held_ = devices_.input.held();
  const std::string message = messageOf(conf_);
  note("shows \"" + message + "\"");
  std::fprintf(stderr, "error display: %s\n", message.c_str());

  AppletCanvas top(Screen::Top, lastUpperFrame(), true);
  // Pixels 40 to 199: the 18 text rows with one spare 8-pixel row above and below.
  top.fill(8, (kFirstRow - 1) * 8, 384, (kLastRow - kFirstRow + 3) * 8, kPanel);
  int row = kFirstRow;
  for (const std::u16string& line : linesOf(utf16Of(message))) {
    // Further lines are left off the screen; the trace and the terminal have the whole message.
    if (row > kLastRow) break;
    top.text(2, row++, line, kInk, kPanel);
  }
  AppletCanvas bottom(Screen::Bottom, kBoard);
  bottom.fill(0, 216, 320, 24, kBar);
  bottom.text(19, 28, u"OK", kBarInk, kBar);
  show(top.take(), bottom.take());
}

std::vector<uint8_t> ErrorApplet::answerWith(int32_t result) const {
  errorConf answer = conf_;
  answer.result = result;
  std::vector<uint8_t> bytes(sizeof answer);
  std::memcpy(bytes.data(), &answer, sizeof answer);
  return bytes;
}

std::vector<uint8_t> ErrorApplet::cancelled() {
  return answerWith(ERROR_SUCCESS);
}

void ErrorApplet::frame() {
  const uint32_t held = devices_.input.held();
  const uint32_t pressed = held & ~held_ & kCloseButtons;
  held_ = held;
  if (pressed == 0) return;
  note("a button closes it");
  finish(answerWith(ERROR_SUCCESS));
}

bool ErrorApplet::press(Button button) {
  const bool home = button == Button::Home;
  note(std::string(home ? "HOME" : "power") + " button: closes it");
  finish(answerWith(home ? ERROR_HOME_BUTTON : ERROR_POWER_BUTTON), button);
  return true;
}

}  // namespace quill::sim
