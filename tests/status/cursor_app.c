/* The circle pad moving a cursor over the upper screen's console, as a developer writes it:
 * the pad's offset moves the cursor a little every frame, the D-pad steps it one cell with
 * the key repeat, and the accelerometer's reading is shown beside it. Each move is also one
 * debug line ("cursor 27,15 pad 80,0 keys 10000000"). START ends it. */
#include <3ds.h>

#include <stdio.h>

enum { kColumns = 50, kRows = 30 };

static int clamp(int v, int low, int high) {
  return v < low ? low : v > high ? high : v;
}

int main(void) {
  gfxInitDefault();
  consoleInit(GFX_TOP, NULL);
  HIDUSER_EnableAccelerometer();
  hidSetRepeatParameters(10, 4);

  /* The cursor in sixteenths of a cell, so a light push still moves it. */
  int x = kColumns / 2 * 16, y = kRows / 2 * 16;
  int shownColumn = -1, shownRow = -1;
  while (aptMainLoop()) {
    hidScanInput();
    const u32 down = hidKeysDown(), repeat = hidKeysDownRepeat();
    if (down & KEY_START) break;

    circlePosition pad;
    hidCircleRead(&pad);
    x = clamp(x + pad.dx / 8, 0, (kColumns - 1) * 16);
    y = clamp(y - pad.dy / 8, 3 * 16, (kRows - 1) * 16);
    if (repeat & KEY_DRIGHT) x = clamp(x + 16, 0, (kColumns - 1) * 16);
    if (repeat & KEY_DLEFT) x = clamp(x - 16, 0, (kColumns - 1) * 16);
    if (repeat & KEY_DDOWN) y = clamp(y + 16, 3 * 16, (kRows - 1) * 16);
    if (repeat & KEY_DUP) y = clamp(y - 16, 3 * 16, (kRows - 1) * 16);

    const int column = x / 16, row = y / 16;
    if (column != shownColumn || row != shownRow) {
      if (shownColumn >= 0) printf("\x1b[%d;%dH ", shownRow + 1, shownColumn + 1);
      printf("\x1b[%d;%dH@", row + 1, column + 1);
      char line[80];
      int n = snprintf(line, sizeof line, "cursor %d,%d pad %d,%d keys %08lx", column, row, pad.dx,
                       pad.dy, (unsigned long)hidKeysHeld());
      svcOutputDebugString(line, n);
      shownColumn = column;
      shownRow = row;
    }
    accelVector accel;
    hidAccelRead(&accel);
    printf("\x1b[1;1H\x1b[2Kcursor %2d,%2d  pad %4d,%4d", column, row, pad.dx, pad.dy);
    printf("\x1b[2;1H\x1b[2Ktilt %d %d %d", accel.x, accel.y, accel.z);

    gfxFlushBuffers();
    gfxSwapBuffers();
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  }

  HIDUSER_DisableAccelerometer();
  gfxExit();
  return 0;
}
