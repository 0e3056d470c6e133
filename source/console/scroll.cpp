// Scrolling the window: at once, or deferred to the end of a write.
//
// Principle of operation. A scroll moves the window's pixel rows 8 and below up by one text
// row and blanks the new last row. Done at once, that moves the whole window (185,600 bytes on
// the upper screen) for every line a write ends, while only the last screenful of a long write
// stays visible. So while a batch is open (one con_write without a hook), a scroll moves no
// pixel: the window's rows are taken as a ring, whose start, `offset`, advances by one row, so
// that the row that left the top becomes the new last row and is blanked where it lies. Every
// drawing maps the window's row r to the ring's row (r + offset) mod height (consoleRowSlot),
// and when the batch ends each pixel column of the window is turned once, so that the ring's
// start lies at the top again. The pixels are then exactly those a scroll per line gives.
//
// A scroll at once leaves the old last row in place before it is blanked, and the blanking
// prints spaces, which cover the row only when the cursor's row lies in the window and the font
// has a space; otherwise the old last row shows twice. A deferred scroll copies that row into
// the new last row in those cases, so the two stay alike.
#include <string.h>

#include "console/console_internal.h"

ConsoleBatch gConsoleBatch;

namespace {

constexpr int kColumnPixels = 240;

// The window's part of pixel column x: its 8 * windowHeight pixels from its bottom up.
u16* windowColumn(const PrintConsole& con, int x) {
  const int top = kColumnPixels - 1 - 8 * con.windowY;
  return con.frameBuffer + x * kColumnPixels + top - 8 * con.windowHeight + 1;
}

// Calls `f` with every pixel column of the window.
template <typename F>
void forEachColumn(const PrintConsole& con, F f) {
  for (int x = 8 * con.windowX; x < 8 * (con.windowX + con.windowWidth); ++x)
    f(windowColumn(con, x));
}

// The elements of the window's row `slot` (a ring row) within windowColumn.
int rowStart(const PrintConsole& con, int slot) {
  return 8 * (con.windowHeight - 1 - slot);
}

// Whether the clear that follows a scroll draws every cell of the new last row.
bool blankingCoversTheRow(const PrintConsole& con) {
  const int space = ' ' - con.font.asciiOffset;
  return con.cursorY >= 0 && con.cursorY < con.windowHeight && space >= 0 &&
         space < con.font.numChars && con.PrintChar == nullptr;
}

// Moves the `length` elements from `column` on up by `shift` elements (both multiples of 8,
// `shift` at least 8), in blocks of one text row from the top down: no block overlaps the one
// it fills, and each is read before a copy comes down to overwrite it. (One memmove would be
// an overlapping move to higher addresses, which the console's newlib copies a byte at a time.)
void moveUp(u16* column, int shift, int length) {
  for (int i = length - 8; i >= 0; i -= 8) memcpy(column + shift + i, column + i, 8 * sizeof(u16));
}

void scrollAtOnce(const PrintConsole& con) {
  // In each pixel column the window's rows but the top one move up by a text row: to element
  // numbers 8 higher.
  const int length = 8 * (con.windowHeight - 1);
  forEachColumn(con, [&](u16* column) { moveUp(column, 8, length); });
}

void scrollDeferred(const PrintConsole& con) {
  const int leaving = gConsoleBatch.offset;  // the ring row of the window's top row
  if (!blankingCoversTheRow(con)) {
    const int from = rowStart(con, consoleRowSlot(con, con.windowHeight - 1));
    const int to = rowStart(con, leaving);
    forEachColumn(con, [&](u16* column) { memcpy(column + to, column + from, 8 * sizeof(u16)); });
  }
  gConsoleBatch.offset = leaving + 1 == con.windowHeight ? 0 : leaving + 1;
}

// Turns each column of the window so that the ring's start is the top row again. In memory
// the top row comes last, so the column's elements move up by 8 * offset, the highest ones
// wrapping round to the start.
void unturnRing(const PrintConsole& con, int offset) {
  const int length = 8 * con.windowHeight;
  const int shift = 8 * offset;
  forEachColumn(con, [&](u16* column) {
    u16 wrapped[kColumnPixels];
    memcpy(wrapped, column + length - shift, sizeof(u16) * shift);
    moveUp(column, shift, length - shift);
    memcpy(column, wrapped, sizeof(u16) * shift);
  });
}

}  // namespace

void consoleBatchBegin() {
  gConsoleBatch = {true, false, 0};
}

void consoleBatchEnd() {
  const ConsoleBatch batch = gConsoleBatch;
  gConsoleBatch = {};
  // The window has not changed since the batch began: nothing that runs in one can change it.
  if (batch.offset != 0) unturnRing(*currentConsole, batch.offset);
  if (batch.flushPending) consoleFlush();
}

extern "C" void newRow(void) {
  PrintConsole& con = *currentConsole;
  con.cursorY++;
  if (con.cursorY < con.windowHeight) return;
  con.cursorY--;
  if (consoleWindowOnScreen(con)) {
    if (gConsoleBatch.open)
      scrollDeferred(con);
    else
      scrollAtOnce(con);
  }
  consoleClearLine('2');
}
