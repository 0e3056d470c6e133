/* A C app on the runtime: the console on the upper screen lists the buttons held, in colour, and
 * the lower screen's touch point; START ends it. It proves the public headers work from C. */
#include <3ds.h>
#include <stdio.h>

static const struct {
  u32 key;
  const char* name;
} kButtons[] = {
    {KEY_A, "A"},         {KEY_B, "B"},         {KEY_X, "X"},          {KEY_Y, "Y"},
    {KEY_L, "L"},         {KEY_R, "R"},         {KEY_SELECT, "SELECT"}, {KEY_DUP, "UP"},
    {KEY_DDOWN, "DOWN"},  {KEY_DLEFT, "LEFT"},  {KEY_DRIGHT, "RIGHT"},
};

int main(void) {
  gfxInitDefault();
  consoleInit(GFX_TOP, NULL);
  printf("\x1b[1;1H\x1b[1;33mButtons\x1b[0m (START ends)");

  while (aptMainLoop()) {
    hidScanInput();
    if (hidKeysDown() & KEY_START) break;
    const u32 held = hidKeysHeld();
    touchPosition touch;
    hidTouchRead(&touch);

    printf("\x1b[3;1H\x1b[2K");
    for (unsigned i = 0; i < sizeof kButtons / sizeof kButtons[0]; i++) {
      if (held & kButtons[i].key) printf("\x1b[32m%s\x1b[0m ", kButtons[i].name);
    }
    if (held & KEY_TOUCH) {
      printf("\x1b[5;1H\x1b[2Ktouch at %u, %u", touch.px, touch.py);
    } else {
      printf("\x1b[5;1H\x1b[2Knot touched");
    }

    gfxFlushBuffers();
    gfxSwapBuffers();
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  }

  gfxExit();
  return 0;
}
