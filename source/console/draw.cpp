// Drawing into the framebuffer: one glyph at the cursor, and scrolling the window.
//
// The framebuffer is stored turned by a quarter turn: a run of 240-pixel columns, one per
// screen column from the left, each from the bottom of the screen up to the top. The pixel at
// screen column x, row y is element x * 240 + 239 - y, so within a column a cell's glyph rows
// lie at falling element numbers: row 7 first in memory, row 0 last.
#include <string.h>

#include "console/console_internal.h"

namespace {

constexpr int kColumnPixels = 240;
// The largest screen: the upper one, 400 x 240 pixels.
constexpr int kMaxCellColumns = 50;
constexpr int kMaxCellRows = kColumnPixels / 8;

// Two neighbouring pixels of a column, moved as one word when the window scrolls.
typedef u32 __attribute__((may_alias)) PixelPair;

int inkIndex(const PrintConsole& con) {
  // Colour indexes outside 0..7 are not the console's; masking keeps the palette read in
  // bounds whatever a caller stored.
  int ink = con.fg & 7;
  if (con.flags & CONATTR_BOLD)
    ink += 8;
  else if (con.flags & CONATTR_FAINT)
    ink += 16;
  return ink;
}

}  // namespace

bool consoleWindowOnScreen(const PrintConsole& con) {
  return con.frameBuffer != nullptr && con.consoleWidth <= kMaxCellColumns &&
         con.consoleHeight <= kMaxCellRows && con.windowX >= 0 && con.windowY >= 0 &&
         con.windowWidth >= 1 && con.windowHeight >= 1 &&
         con.windowWidth <= con.consoleWidth - con.windowX &&
         con.windowHeight <= con.consoleHeight - con.windowY;
}

bool consoleCursorCellVisible(const PrintConsole& con) {
  return con.cursorX >= 0 && con.cursorX < con.windowWidth && con.cursorY >= 0 &&
         con.cursorY < con.windowHeight && consoleWindowOnScreen(con);
}

extern "C" {

void consoleDrawChar(int c) {
  const PrintConsole& con = *currentConsole;
  const int glyph = c - con.font.asciiOffset;
  if (glyph < 0 || glyph >= con.font.numChars) return;
  // A cursor left outside the window (by a tab past the last column) draws nothing.
  if (!consoleCursorCellVisible(con)) return;

  int ink = inkIndex(con);
  int paper = con.bg & 7;
  if (con.flags & CONATTR_REVERSE) {
    const int t = ink;
    ink = paper;
    paper = t;
  }
  const u16 inkColour = colorTable[ink];
  const u16 paperColour = colorTable[paper];

  u8 rows[8];
  memcpy(rows, con.font.gfx + glyph * 8, sizeof rows);
  if (con.flags & CONATTR_UNDERLINE) rows[7] = 0xFF;
  if (con.flags & CONATTR_STRIKE) rows[3] = 0xFF;

  const int x = (con.cursorX + con.windowX) * 8;
  const int y = (con.cursorY + con.windowY) * 8;
  // Glyph row 7 of the cell's left pixel column; the cell is written in the framebuffer's
  // own order, column by column, each from row 7 up to row 0.
  u16* column = con.frameBuffer + x * kColumnPixels + (kColumnPixels - 1 - y - 7);
  // Branch-free choice of colour, so the compiler can fill a column's 8 pixels at once.
  const u16 flip = inkColour ^ paperColour;
  for (int k = 0; k < 8; ++k, column += kColumnPixels) {
    const int shift = 7 - k;
    for (int j = 0; j < 8; ++j) {
      const u16 set = static_cast<u16>(-((rows[7 - j] >> shift) & 1));
      column[j] = static_cast<u16>(paperColour ^ (flip & set));
    }
  }
}

void newRow(void) {
  PrintConsole& con = *currentConsole;
  con.cursorY++;
  if (con.cursorY < con.windowHeight) return;
  con.cursorY--;

  if (consoleWindowOnScreen(con)) {
    // In each pixel column of the window, the window's pixel rows 8 and below move up by 8
    // rows, that is to element numbers 8 higher. The window's top row is element
    // 239 - 8 * windowY, an odd number, so every moved pair of pixels starts on an even
    // element and the pairs move as words, from the top of the window downwards.
    const int topPair = (kColumnPixels - 1 - 8 * con.windowY) / 2;
    const int pairs = 4 * (con.windowHeight - 1);
    for (int x = 8 * con.windowX; x < 8 * (con.windowX + con.windowWidth); ++x) {
      PixelPair* column = reinterpret_cast<PixelPair*>(con.frameBuffer + x * kColumnPixels);
      for (int i = 0; i < pairs; ++i) column[topPair - i] = column[topPair - 4 - i];
    }
  }
  consoleClearLine('2');
}

}  // extern "C"
