// The screen a console draws on and its window on that screen.
//
// Whatever an app stores in its console record, drawing must stay inside the framebuffer. The
// console therefore knows the size of each screen it was put on (consoleInit records it with
// the screen's buffer) and takes a buffer it was not put on at the size the record states, up
// to the largest screen (consoleArea). Every operation that walks the window fits the window to
// that area first, so a window larger than its screen, or placed off it, is cut down to the
// part that lies on it instead of being walked cell by cell.
#include "console/console_internal.h"

ConsoleScreenBuffer gConsoleScreens[2];
unsigned gConsoleScreensChanges;

void consoleRecordScreen(gfxScreen_t screen, const u16* frameBuffer, ConsoleArea cells) {
  // A buffer belongs to one screen at a time: one handed out again after gfxExit and gfxInit
  // may now be the other screen's.
  for (ConsoleScreenBuffer& s : gConsoleScreens)
    if (s.frameBuffer == frameBuffer) s = {};
  gConsoleScreens[screen == GFX_BOTTOM ? 1 : 0] = {frameBuffer, cells};
  ++gConsoleScreensChanges;
}

void consoleFitWindow(PrintConsole& con) {
  const ConsoleArea area = consoleArea(con);
  con.windowX = consoleClamp(con.windowX, 0, area.columns - 1);
  con.windowY = consoleClamp(con.windowY, 0, area.rows - 1);
  con.windowWidth = consoleClamp(con.windowWidth, 1, area.columns - con.windowX);
  con.windowHeight = consoleClamp(con.windowHeight, 1, area.rows - con.windowY);
}

extern "C" void consoleSetWindow(PrintConsole* console, int x, int y, int width, int height) {
  PrintConsole& con = console != nullptr ? *console : *currentConsole;
  con.windowX = x;
  con.windowY = y;
  con.windowWidth = width;
  con.windowHeight = height;
  con.cursorX = 0;
  con.cursorY = 0;
}
