// What the console's modules share beyond the public header.
#pragma once

#include <3ds/console.h>

// Whether consoleDebugInit chose where standard error goes, which consoleInit then keeps.
extern bool gConsoleStderrChosen;

// --- The screen and the window (window.cpp) ---------------------------------------------------

// A size in cells.
struct ConsoleArea {
  int columns, rows;
};

// The buffers consoleInit put on the screens, by gfxScreen_t, with the screens' sizes.
struct ConsoleScreenBuffer {
  const u16* frameBuffer;
  ConsoleArea cells;
};
extern ConsoleScreenBuffer gConsoleScreens[2];
// Counts the changes of gConsoleScreens, for what is worked out from them and kept.
extern unsigned gConsoleScreensChanges;

// Records that `frameBuffer` is `screen`'s, of `cells` cells (consoleInit).
void consoleRecordScreen(gfxScreen_t screen, const u16* frameBuffer, ConsoleArea cells);

inline int consoleClamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The part of the screen the console may draw on: the record's console size, bounded by the
// screen its buffer belongs to (the upper screen's size for a buffer no consoleInit put on a
// screen), and at least one cell.
inline ConsoleArea consoleArea(const PrintConsole& con) {
  ConsoleArea screen{50, 30};
  for (const ConsoleScreenBuffer& s : gConsoleScreens)
    if (s.frameBuffer != nullptr && s.frameBuffer == con.frameBuffer) screen = s.cells;
  return {consoleClamp(con.consoleWidth, 1, screen.columns),
          consoleClamp(con.consoleHeight, 1, screen.rows)};
}

// Cuts the record's window down to the part that lies in consoleArea.
void consoleFitWindow(PrintConsole& con);

// Whether the window lies wholly in consoleArea of a buffer, so that drawing and scrolling it
// stay inside the framebuffer.
inline bool consoleWindowOnScreen(const PrintConsole& con) {
  if (con.frameBuffer == nullptr) return false;
  const ConsoleArea area = consoleArea(con);
  return con.windowX >= 0 && con.windowY >= 0 && con.windowWidth >= 1 && con.windowHeight >= 1 &&
         con.windowWidth <= area.columns - con.windowX &&
         con.windowHeight <= area.rows - con.windowY;
}

// Whether the cursor's cell lies in the window.
inline bool consoleCursorInWindow(const PrintConsole& con) {
  return con.cursorX >= 0 && con.cursorX < con.windowWidth && con.cursorY >= 0 &&
         con.cursorY < con.windowHeight;
}

// Whether the cursor's cell lies in the window and the window on the screen.
inline bool consoleCursorCellVisible(const PrintConsole& con) {
  return consoleCursorInWindow(con) && consoleWindowOnScreen(con);
}

// --- Deferred scrolls and flushes (scroll.cpp) -----------------------------------------------

// While a batch is open (one con_write without a hook), a scroll only turns the window's rows
// like a ring: row r of the window lies in the framebuffer's row (r + offset) mod its height,
// and the pixels move once, when the batch ends. Flushes wait for the end too.
struct ConsoleBatch {
  bool open;
  bool flushPending;
  int offset;
};
extern ConsoleBatch gConsoleBatch;

void consoleBatchBegin();
// Moves the rows to where the deferred scrolls put them, then flushes if anything asked to.
void consoleBatchEnd();

// Where the window's row `row` (in the window) lies in the framebuffer, as a row of the window.
inline int consoleRowSlot(const PrintConsole& con, int row) {
  const int slot = row + gConsoleBatch.offset;
  return slot >= con.windowHeight ? slot - con.windowHeight : slot;
}

// Writes the data cache back so that what was drawn shows: the framebuffer manager's flush,
// which consoleInit attaches when it puts the console on a screen. A console drawing into a
// buffer of its own (before consoleInit, or off screen) has nothing to flush.
extern void (*gConsoleFlush)(void);

inline void consoleFlush() {
  if (gConsoleBatch.open) {
    gConsoleBatch.flushPending = true;
  } else if (gConsoleFlush != nullptr) {
    gConsoleFlush();
  }
}

// --- Drawing runs (draw.cpp) and printing them (print.cpp) -----------------------------------

// Draws `count` glyphs along the cursor's row from the cursor on, without moving it: those of
// `text`, or `c` repeated when `text` is null. The cursor's cell must be visible and the run
// must end inside the window's row. Characters outside the font leave their cells as they are.
void consoleDrawRun(const unsigned char* text, int c, int count);

// Prints `count` characters as consolePrintChar would one by one on a console without a hook;
// none may be a control character the console acts on (8, 9, 10, 13) or 0. Those of `text`, or
// `c` repeated when `text` is null.
void consolePrintRun(const unsigned char* text, int c, int count);

// Forgets a control sequence left unfinished by the last write.
void consoleResetParser();
