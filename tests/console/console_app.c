/* Prints through the console with printf: colours, cursor moves and a scroll. The console test
 * reads the screen back at frame 10 (before the scroll) and at the end. A console on the lower
 * screen, set up first, holds one line. */
#include <stdio.h>

#include <3ds.h>

static void waitFrames(int frames) {
  while (frames-- > 0) gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
}

int main(void) {
  gfxInitDefault();
  static PrintConsole lower, upper;
  consoleInit(GFX_BOTTOM, &lower);
  printf("\x1b[3;2Hon the lower screen");
  consoleInit(GFX_TOP, &upper);
  printf("\x1b[31;1mred\x1b[0m plain\n");
  printf("\x1b[5;10Hat row 5\x1b[2Dx");
  fprintf(stderr, "\x1b[7;0H\x1b[44mon blue\x1b[0m");
  waitFrames(20);
  printf("\x1b[29;0Hbottom");
  for (int i = 1; i <= 3; i++) printf("\nline %d", i);
  waitFrames(3);
  gfxExit();
  return 0;
}
