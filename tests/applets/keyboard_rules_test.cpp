// What the keyboard stand-in answers for a confirmed text, by its configuration: one row per
// rule and filter, on both sides of its limit.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/services/keyboard_rules.h"

namespace {

using quill::sim::buttonResult;
using quill::sim::judgeText;

// Zeroes the whole state first, so a setting that a row does not name is 0 and the rows differ
// only in what they test.
SwkbdState keyboard(uint32_t buttons, uint32_t maxLength, uint32_t validInput, uint32_t filters = 0,
                    uint32_t maxDigits = 0) {
  SwkbdState s;
  std::memset(&s, 0, sizeof s);
  s.num_buttons = buttons;
  s.max_text_len = maxLength;
  s.valid_input = validInput;
  s.filter_flags = filters;
  s.max_digits = maxDigits;
  // Only the button at place 2 hands its text back. The cancel row presses place 0, whose flag
  // stays 0, so seven letters against a maximum of three still give that button's own result.
  s.button_submits_text[2] = 1;
  return s;
}

struct Case {
  const char* name;
  SwkbdState state;
  std::u16string text;
  // The pressed button's place, counted from the left: 0, 1 or 2.
  int place;
  int32_t result;
};

// A text that passes leaves the button's own result standing, which for the right one of two is
// SWKBD_D1_CLICK1. Length, empty and blank rules refuse with SWKBD_INVALID_INPUT, filters with
// SWKBD_BANNED_INPUT. With a limit of two digits, "a1b2" holds two and passes, while "123" holds
// three and is banned.
TEST(KeyboardRules, ConfirmedTexts) {
  const Case cases[] = {
      {"fits", keyboard(2, 8, SWKBD_ANYTHING), u"Ann", 2, SWKBD_D1_CLICK1},
      {"exactly the maximum", keyboard(2, 3, SWKBD_ANYTHING), u"Ann", 2, SWKBD_D1_CLICK1},
      {"one past the maximum", keyboard(2, 3, SWKBD_ANYTHING), u"Anna", 2, SWKBD_INVALID_INPUT},
      {"anything may be empty", keyboard(2, 8, SWKBD_ANYTHING), u"", 2, SWKBD_D1_CLICK1},
      {"not empty: empty", keyboard(2, 8, SWKBD_NOTEMPTY), u"", 2, SWKBD_INVALID_INPUT},
      {"not empty: blank is fine", keyboard(2, 8, SWKBD_NOTEMPTY), u"  ", 2, SWKBD_D1_CLICK1},
      {"not empty, not blank: blank", keyboard(2, 8, SWKBD_NOTEMPTY_NOTBLANK), u" ", 2,
       SWKBD_INVALID_INPUT},
      {"not blank: empty is fine", keyboard(2, 8, SWKBD_NOTBLANK), u"", 2, SWKBD_D1_CLICK1},
      {"not blank: blank", keyboard(2, 8, SWKBD_NOTBLANK), u"   ", 2, SWKBD_INVALID_INPUT},
      {"fixed length: short", keyboard(2, 4, SWKBD_FIXEDLEN), u"123", 2, SWKBD_INVALID_INPUT},
      {"fixed length: exact", keyboard(2, 4, SWKBD_FIXEDLEN), u"1234", 2, SWKBD_D1_CLICK1},
      {"digits: at the limit", keyboard(2, 8, SWKBD_ANYTHING, SWKBD_FILTER_DIGITS, 2), u"a1b2", 2,
       SWKBD_D1_CLICK1},
      {"digits: past the limit", keyboard(2, 8, SWKBD_ANYTHING, SWKBD_FILTER_DIGITS, 2), u"123", 2,
       SWKBD_BANNED_INPUT},
      {"at", keyboard(2, 16, SWKBD_ANYTHING, SWKBD_FILTER_AT), u"a@b", 2, SWKBD_BANNED_INPUT},
      {"at, unfiltered", keyboard(2, 16, SWKBD_ANYTHING, SWKBD_FILTER_PERCENT), u"a@b", 2,
       SWKBD_D1_CLICK1},
      {"percent", keyboard(2, 16, SWKBD_ANYTHING, SWKBD_FILTER_PERCENT), u"5%", 2,
       SWKBD_BANNED_INPUT},
      {"backslash", keyboard(2, 16, SWKBD_ANYTHING, SWKBD_FILTER_BACKSLASH), u"a\\b", 2,
       SWKBD_BANNED_INPUT},
      {"profanity, any case", keyboard(2, 16, SWKBD_ANYTHING, SWKBD_FILTER_PROFANITY), u"oh DAMN",
       2, SWKBD_BANNED_INPUT},
      {"profanity: only whole words", keyboard(2, 16, SWKBD_ANYTHING, SWKBD_FILTER_PROFANITY),
       u"Amsterdamned", 2, SWKBD_D1_CLICK1},
      // A button that does not hand the text back does not have it checked.
      {"cancel with a refused text", keyboard(2, 3, SWKBD_NOTEMPTY), u"toolong", 0,
       SWKBD_D1_CLICK0},
      {"one button", keyboard(1, 8, SWKBD_ANYTHING), u"x", 2, SWKBD_D0_CLICK},
      {"three buttons", keyboard(3, 8, SWKBD_ANYTHING), u"x", 2, SWKBD_D2_CLICK2},
  };
  for (const Case& c : cases) {
    // The rows share the expectations below, so a failure needs the row's name to be traced.
    SCOPED_TRACE(c.name);
    const auto verdict = judgeText(c.state, c.text, c.place);
    EXPECT_EQ(verdict.result, c.result);
    // A refusal says why, for the trace; an answer does not.
    const bool refused = c.result == SWKBD_INVALID_INPUT || c.result == SWKBD_BANNED_INPUT;
    // Fails both ways: on a refusal without a reason and on a reason given with an ordinary
    // answer.
    EXPECT_EQ(verdict.why.empty(), !refused);
  }
}

TEST(KeyboardRules, ButtonsByTheirPlace) {
  struct Row {
    uint32_t buttons;
    int32_t left, middle, right;
  };
  // A single button sits at the right, and two leave the middle free; the free places answer
  // SWKBD_NONE. The click number counts the buttons shown, so the right one is CLICK1 of two but
  // CLICK2 of three.
  const Row rows[] = {{1, SWKBD_NONE, SWKBD_NONE, SWKBD_D0_CLICK},
                      {2, SWKBD_D1_CLICK0, SWKBD_NONE, SWKBD_D1_CLICK1},
                      {3, SWKBD_D2_CLICK0, SWKBD_D2_CLICK1, SWKBD_D2_CLICK2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.buttons);
    const SwkbdState s = keyboard(r.buttons, 8, SWKBD_ANYTHING);
    EXPECT_EQ(buttonResult(s, 0), r.left);
    EXPECT_EQ(buttonResult(s, 1), r.middle);
    EXPECT_EQ(buttonResult(s, 2), r.right);
  }
}

}  // namespace
