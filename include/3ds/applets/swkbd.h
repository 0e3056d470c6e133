/* The software keyboard: the app describes the keyboard in a SwkbdState (<3ds/applets/
 * swkbd_state.h>, the record and its values), and swkbdInputText shows it as a library applet
 * and blocks until the user closes it.
 *
 *   SwkbdState kb;
 *   char name[64];
 *   swkbdInit(&kb, SWKBD_TYPE_NORMAL, 2, 16);
 *   swkbdSetHintText(&kb, "Your name");
 *   if (swkbdInputText(&kb, name, sizeof name) == SWKBD_BUTTON_CONFIRM) ...
 *
 * Texts are UTF-8 on the app's side. The dictionary of predictive input is not part of the
 * record: SWKBD_PREDICTIVE_INPUT is carried, and the keyboard shows no suggestions. */
#pragma once

#include <3ds/applets/swkbd_state.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* A keyboard of `type` with `numButtons` buttons (1 to 3; others count as 2) taking at most
 * `maxTextLength` UTF-16 units (-1, or anything past SWKBD_TEXT_UNITS, for the longest).
 * Buttons "Cancel" / "OK" (and "I Forgot" in the middle with three), only the rightmost
 * submitting the text; the text must not be empty or blank; no hint, no initial text. */
void swkbdInit(SwkbdState* swkbd, SwkbdType type, int numButtons, int maxTextLength);
/* Adds the SWKBD_* feature bits. */
void swkbdSetFeatures(SwkbdState* swkbd, u32 features);
/* The grey text the empty field shows; cut to SWKBD_HINT_UNITS. */
void swkbdSetHintText(SwkbdState* swkbd, const char* text);
/* The text the field starts with; cut to the maximum length. */
void swkbdSetInitialText(SwkbdState* swkbd, const char* text);
/* Button `button`'s text (cut to SWKBD_BUTTON_TEXT_UNITS) and whether it hands the text back. */
void swkbdSetButton(SwkbdState* swkbd, SwkbdButton button, const char* text, bool submit);
/* What the keyboard accepts: the rule, the SWKBD_FILTER_* bits, and with SWKBD_FILTER_DIGITS
 * the most digits the text may hold. */
void swkbdSetValidation(SwkbdState* swkbd, SwkbdValidInput validInput, u32 filterFlags,
                        int maxDigits);
/* The number pad's keys left and right of 0 (UTF-16 units; 0 for none). */
void swkbdSetNumpadKeys(SwkbdState* swkbd, int left, int right);
void swkbdSetPasswordMode(SwkbdState* swkbd, SwkbdPasswordMode mode);

/* Shows the keyboard and blocks until it closes. Returns the button pressed, and fills `buf`
 * (`bufsize` bytes, ended by a NUL, cut at a whole character) with the text when that button
 * submits it, else with "". SWKBD_BUTTON_NONE when no button closed it: swkbdGetResult says
 * why (cancelled, refused, HOME or power, bad arguments, no memory). */
SwkbdButton swkbdInputText(SwkbdState* swkbd, char* buf, size_t bufsize);
/* How the last swkbdInputText ended (SWKBD_NONE before any). */
SwkbdResult swkbdGetResult(SwkbdState* swkbd);

QUILL_EXTERN_C_END
