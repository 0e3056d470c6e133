// What the console's modules share beyond the public header.
#pragma once

#include <3ds/console.h>

// Writes the data cache back so that what was drawn shows: the framebuffer manager's flush,
// which consoleInit attaches when it puts the console on a screen. A console drawing into a
// buffer of its own (before consoleInit, or off screen) has nothing to flush.
extern void (*gConsoleFlush)(void);

inline void consoleFlush() {
  if (gConsoleFlush != nullptr) gConsoleFlush();
}

// Whether the cursor's cell lies in the window and the window on the screen, so that drawing
// it stays inside the framebuffer.
bool consoleCursorCellVisible(const PrintConsole& con);

// Whether the window lies wholly on the screen (at most 50 x 30 cells, the upper screen's
// size), so that scrolling it stays inside the framebuffer.
bool consoleWindowOnScreen(const PrintConsole& con);

// Forgets a control sequence left unfinished by the last write.
void consoleResetParser();
