// The software keyboard's client: the setters fill the app's SwkbdState, and swkbdInputText
// sends a copy as the keyboard applet's parameter block. The applet's answer comes back into
// the copy, so the app's own record keeps its initial text for the next call.
#include <3ds/applets/swkbd.h>
#include <3ds/services/apt.h>

#include <stdlib.h>
#include <string.h>

#include "util/utf/utf.h"

namespace {

// The buttons' default texts by their place (left, middle, right) for one to three buttons:
// the rightmost one always confirms, and two buttons are the left and the right one.
const char* const kDefaultButtons[3][3] = {
    {nullptr, nullptr, "OK"}, {"Cancel", nullptr, "OK"}, {"Cancel", "I Forgot", "OK"}};

void setButtonText(SwkbdState* swkbd, int index, const char* text) {
  u16* field = swkbd->button_text[index];
  field[utf::toUtf16(field, SWKBD_BUTTON_TEXT_UNITS, text)] = 0;
}

// The button a result names, among `buttons`.
SwkbdButton buttonOf(s32 result, u32 buttons) {
  if (buttons == 1 && result == SWKBD_D0_CLICK) return SWKBD_BUTTON_CONFIRM;
  if (buttons == 2 && (result == SWKBD_D1_CLICK0 || result == SWKBD_D1_CLICK1))
    return result == SWKBD_D1_CLICK0 ? SWKBD_BUTTON_LEFT : SWKBD_BUTTON_RIGHT;
  if (buttons == 3 && result >= SWKBD_D2_CLICK0 && result <= SWKBD_D2_CLICK2)
    return static_cast<SwkbdButton>(result - SWKBD_D2_CLICK0);
  return SWKBD_BUTTON_NONE;
}

}  // namespace

extern "C" {

void swkbdInit(SwkbdState* swkbd, SwkbdType type, int numButtons, int maxTextLength) {
  memset(swkbd, 0, sizeof *swkbd);
  swkbd->type = type;
  swkbd->num_buttons = numButtons >= 1 && numButtons <= 3 ? numButtons : 2;
  swkbd->valid_input = SWKBD_NOTEMPTY_NOTBLANK;
  swkbd->max_text_len =
      maxTextLength > 0 && maxTextLength <= SWKBD_TEXT_UNITS ? maxTextLength : SWKBD_TEXT_UNITS;
  for (int place = 0; place < 3; ++place) {
    const char* text = kDefaultButtons[swkbd->num_buttons - 1][place];
    if (text != nullptr) setButtonText(swkbd, place, text);
  }
  swkbd->button_submits_text[SWKBD_BUTTON_RIGHT] = 1;
  swkbd->result = SWKBD_NONE;
}

void swkbdSetFeatures(SwkbdState* swkbd, u32 features) {
  swkbd->features |= features;
}

void swkbdSetHintText(SwkbdState* swkbd, const char* text) {
  swkbd->hint_text[utf::toUtf16(swkbd->hint_text, SWKBD_HINT_UNITS, text)] = 0;
}

void swkbdSetInitialText(SwkbdState* swkbd, const char* text) {
  swkbd->text_len = static_cast<u16>(utf::toUtf16(swkbd->text, swkbd->max_text_len, text));
}

void swkbdSetButton(SwkbdState* swkbd, SwkbdButton button, const char* text, bool submit) {
  if (button > SWKBD_BUTTON_RIGHT) return;
  setButtonText(swkbd, button, text);
  swkbd->button_submits_text[button] = submit ? 1 : 0;
}

void swkbdSetValidation(SwkbdState* swkbd, SwkbdValidInput validInput, u32 filterFlags,
                        int maxDigits) {
  swkbd->valid_input = validInput;
  swkbd->filter_flags = filterFlags;
  swkbd->max_digits = maxDigits > 0 ? maxDigits : 0;
}

void swkbdSetNumpadKeys(SwkbdState* swkbd, int left, int right) {
  swkbd->numpad_keys[0] = static_cast<u16>(left);
  swkbd->numpad_keys[1] = static_cast<u16>(right);
}

void swkbdSetPasswordMode(SwkbdState* swkbd, SwkbdPasswordMode mode) {
  swkbd->password_mode = mode;
}

SwkbdButton swkbdInputText(SwkbdState* swkbd, char* buf, size_t bufsize) {
  if (buf == nullptr || bufsize == 0) {
    swkbd->result = SWKBD_INVALID_INPUT;
    return SWKBD_BUTTON_NONE;
  }
  buf[0] = 0;
  auto* request = static_cast<SwkbdState*>(malloc(sizeof *swkbd));
  if (request == nullptr) {
    swkbd->result = SWKBD_OUTOFMEM;
    return SWKBD_BUTTON_NONE;
  }
  memcpy(request, swkbd, sizeof *swkbd);
  // Whatever ends the call without an answer (a refusal, the app closing) leaves this.
  request->result = SWKBD_NONE;
  const Result rc = aptLaunchLibraryApplet(APPID_SOFTWARE_KEYBOARD, request, sizeof *request, 0);
  swkbd->result = R_FAILED(rc) ? s32{SWKBD_NONE} : request->result;
  const SwkbdButton button = buttonOf(swkbd->result, swkbd->num_buttons);
  if (button != SWKBD_BUTTON_NONE && swkbd->button_submits_text[button]) {
    const u16 units = request->text_len <= SWKBD_TEXT_UNITS ? request->text_len : 0;
    utf::toUtf8(buf, bufsize, request->text, units);
  }
  free(request);
  return button;
}

SwkbdResult swkbdGetResult(SwkbdState* swkbd) {
  return static_cast<SwkbdResult>(swkbd->result);
}

}  // extern "C"
