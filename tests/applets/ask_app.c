/* An app that asks for a name, a four-digit number and a password with the software keyboard,
 * then shows an error with the error display, one request a frame, and ends a few frames after
 * the last. It says each answer on its upper screen and in its debug output:
 *   name: button B result R text "T"
 *   number: button B result R text "T"
 *   password: button B result R length N
 *   error display: result R */
#include <3ds.h>

#include <stdio.h>
#include <string.h>

static void report(const char* text) {
  printf("%s\n", text);
  svcOutputDebugString(text, (s32)strlen(text));
}

static void askName(void) {
  SwkbdState kb;
  char name[32];
  swkbdInit(&kb, SWKBD_TYPE_WESTERN, 2, 16);
  swkbdSetHintText(&kb, "Your name");
  swkbdSetFeatures(&kb, SWKBD_ALLOW_HOME | SWKBD_DARKEN_TOP_SCREEN);
  swkbdSetValidation(&kb, SWKBD_NOTEMPTY_NOTBLANK,
                     SWKBD_FILTER_AT | SWKBD_FILTER_PERCENT | SWKBD_FILTER_PROFANITY, 0);
  SwkbdButton button = swkbdInputText(&kb, name, sizeof name);
  char text[96];
  snprintf(text, sizeof text, "name: button %d result %d text \"%s\"", (int)button,
           (int)swkbdGetResult(&kb), name);
  report(text);
}

static void askNumber(void) {
  SwkbdState kb;
  char number[8];
  swkbdInit(&kb, SWKBD_TYPE_NUMPAD, 2, 4);
  swkbdSetValidation(&kb, SWKBD_FIXEDLEN, SWKBD_FILTER_DIGITS, 4);
  swkbdSetNumpadKeys(&kb, '-', '.');
  swkbdSetInitialText(&kb, "0000");
  SwkbdButton button = swkbdInputText(&kb, number, sizeof number);
  char text[96];
  snprintf(text, sizeof text, "number: button %d result %d text \"%s\"", (int)button,
           (int)swkbdGetResult(&kb), number);
  report(text);
}

static void askPassword(void) {
  SwkbdState kb;
  char password[64];
  swkbdInit(&kb, SWKBD_TYPE_QWERTY, 3, -1);
  swkbdSetHintText(&kb, "Password");
  swkbdSetPasswordMode(&kb, SWKBD_PASSWORD_HIDE_DELAY);
  swkbdSetButton(&kb, SWKBD_BUTTON_MIDDLE, "Forgot", false);
  swkbdSetValidation(&kb, SWKBD_NOTEMPTY, SWKBD_FILTER_BACKSLASH, 0);
  SwkbdButton button = swkbdInputText(&kb, password, sizeof password);
  char text[96];
  snprintf(text, sizeof text, "password: button %d result %d length %d", (int)button,
           (int)swkbdGetResult(&kb), (int)strlen(password));
  report(text);
}

static void showError(void) {
  errorConf err;
  errorInit(&err, ERROR_TEXT, 1 /* English */);
  errorText(&err, "The save file could not be written. Check the SD card and try again.");
  errorDisp(&err);
  char text[64];
  snprintf(text, sizeof text, "error display: result %d", (int)err.result);
  report(text);
}

int main(void) {
  gfxInitDefault();
  consoleInit(GFX_TOP, NULL);
  report("ask: a name, a number, a password, then an error");
  // The first frame shows before the first request: the keyboard shows it behind its panel.
  gfxFlushBuffers();
  gfxSwapBuffers();
  gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  void (*const steps[])(void) = {askName, askNumber, askPassword, showError};
  const int count = (int)(sizeof steps / sizeof steps[0]);
  int step = 0, after = 0;
  // One request a frame, from the frame loop, so a HOME press that closed the keyboard takes
  // the app to the HOME menu before the next request.
  while (aptMainLoop() && after < 10) {
    if (step < count) {
      steps[step++]();
    } else {
      after++;
    }
    gfxFlushBuffers();
    gfxSwapBuffers();
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  }
  report("ask: done");
  gfxExit();
  return 0;
}
