// What the software keyboard makes of a text the user confirms: the configuration's
// validation rule and filters decide whether the console's keyboard would hand it back, and
// with which result. The console's keyboard does not let the user confirm such a text; a
// script can, and gets the result the keyboard reports for it.
#pragma once

#include <cstdint>
#include <string>

#include "include/3ds/applets/swkbd_state.h"

namespace quill::sim {

struct KeyboardVerdict {
  int32_t result;   // SwkbdResult: a button's, or the refusal's
  std::string why;  // for the trace: why the text is refused, empty when it is not
};

// The result of confirming `text` with button `place` (0 left, 1 middle, 2 right) on keyboard
// `state`. A text past the maximum length or breaking the rule (empty, blank, not the fixed
// length) gives SWKBD_INVALID_INPUT, one a filter refuses SWKBD_BANNED_INPUT; only a button
// that submits the text has it checked.
KeyboardVerdict judgeText(const SwkbdState& state, const std::u16string& text, int place);

// The result of button `place` being pressed, by the number of buttons (SWKBD_D0_CLICK ...);
// SWKBD_NONE for a place the keyboard has no button at.
int32_t buttonResult(const SwkbdState& state, int place);

}  // namespace quill::sim
