/*
 * Turns a confirmed text and the button pressed into a result code and a reason. judgeText finds
 * the button's own result first; if that button submits the text, it runs the validation rule and
 * then the filters, so a text that fails both reports SWKBD_INVALID_INPUT. Each check answers with
 * a string, where empty means the text passed. No state is kept between calls.
 */
#include "sim/services/keyboard_rules.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace quill::sim {

namespace {

// The words the stand-in's profanity filter refuses, whole and in any case: enough to show
// the filter at work, not the console's list.
const char* const kProfanity[] = {"damn", "crap"};

// True for an empty text as well, so the callers tell "empty" and "blank" apart themselves. Only
// U+0020 counts as blank.
bool blank(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

// The text's words (runs of letters), lower case.
bool holdsProfanity(const std::u16string& text) {
  std::string word;
  auto check = [&word] {
    for (const char* bad : kProfanity)
      if (word == bad) return true;
    word.clear();
    return false;
  };
  // Any character but an ASCII letter ends a word: "Damn!" is refused, "damnation" is not. The
  // 0x80 test also keeps isalpha within the range it is defined for.
  for (char16_t c : text) {
    if (c < 0x80 && std::isalpha(c)) {
      word += static_cast<char>(std::tolower(c));
    } else if (check()) {
      return true;
    }
  }
  // A word at the very end of the text has no character after it to trigger the check.
  return check();
}

std::string ruleBroken(const SwkbdState& s, const std::u16string& text) {
  // Lengths count UTF-16 units, so a surrogate pair is two. This applies under every rule, which
  // leaves SWKBD_FIXEDLEN only the shorter texts to refuse.
  if (text.size() > s.max_text_len)
    return std::to_string(text.size()) + " characters, past the maximum of " +
           std::to_string(s.max_text_len);
  switch (s.valid_input) {
    case SWKBD_NOTEMPTY:
      return text.empty() ? "empty" : "";
    case SWKBD_NOTEMPTY_NOTBLANK:
      return blank(text) ? (text.empty() ? "empty" : "blank") : "";
    case SWKBD_NOTBLANK:
      return !text.empty() && blank(text) ? "blank" : "";
    case SWKBD_FIXEDLEN:
      return text.size() != s.max_text_len
                 ? "not " + std::to_string(s.max_text_len) + " characters long"
                 : "";
    default:
      return "";
  }
}

std::string filtered(const SwkbdState& s, const std::u16string& text) {
  const uint32_t f = s.filter_flags;
  const auto digits =
      std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  // With max_digits 2, "a12" passes and "123" is refused.
  if ((f & SWKBD_FILTER_DIGITS) && uint32_t(digits) > s.max_digits)
    return "more than " + std::to_string(s.max_digits) + " digits";
  const struct {
    uint32_t bit;
    char16_t c;
    const char* name;
  } kCharacters[] = {{SWKBD_FILTER_AT, u'@', "'@'"},
                     {SWKBD_FILTER_PERCENT, u'%', "'%'"},
                     {SWKBD_FILTER_BACKSLASH, u'\\', "a backslash"}};
  for (const auto& k : kCharacters) {
    if ((f & k.bit) && text.find(k.c) != std::u16string::npos)
      return std::string("holds ") + k.name;
  }
  if ((f & SWKBD_FILTER_PROFANITY) && holdsProfanity(text)) return "a word the filter refuses";
  return "";
}

}  // namespace

int32_t buttonResult(const SwkbdState& state, int place) {
  switch (state.num_buttons) {
    case 1:
      return place == 2 ? SWKBD_D0_CLICK : SWKBD_NONE;
    case 2:
      return place == 0 ? SWKBD_D1_CLICK0 : place == 2 ? SWKBD_D1_CLICK1 : SWKBD_NONE;
    case 3:
      return place >= 0 && place <= 2 ? SWKBD_D2_CLICK0 + place : SWKBD_NONE;
    default:
      return SWKBD_NONE;
  }
}

KeyboardVerdict judgeText(const SwkbdState& state, const std::u16string& text, int place) {
  const int32_t pressed = buttonResult(state, place);
  // The SWKBD_NONE test must stay first: it stops a place outside 0 to 2 from indexing
  // button_submits_text.
  if (pressed == SWKBD_NONE || !state.button_submits_text[place]) return {pressed, ""};
  if (std::string why = ruleBroken(state, text); !why.empty())
    return {SWKBD_INVALID_INPUT, std::move(why)};
  if (std::string why = filtered(state, text); !why.empty())
    return {SWKBD_BANNED_INPUT, std::move(why)};
  return {pressed, ""};
}

}  // namespace quill::sim
