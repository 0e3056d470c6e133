// The touch-position app: the upper screen shows where the stylus touches the lower screen,
// rewritten in place once a frame, until START is pressed or the system asks the app to close.
#include <3ds.h>
#include <stdio.h>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  gfxInitDefault();
  consoleInit(GFX_TOP, NULL);

  touchPosition touch;
  while (aptMainLoop()) {
    hidScanInput();
    if (hidKeysDown() & KEY_START) break;  // nothing more is drawn in this frame
    hidTouchRead(&touch);

    printf("\x1b[2;0H");
    printf("X:%03d\nY:%03d", touch.px, touch.py);

    gfxFlushBuffers();
    gfxSwapBuffers();
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  }

  gfxExit();
  return 0;
}
