// Drawing into the framebuffer: one glyph at the cursor, and scrolling the window.
//
// The framebuffer is stored turned by a quarter turn: a run of 240-pixel columns, one per
// screen column from the left, each from the bottom of the screen up to the top. The pixel at
// screen column x, row y is element x * 240 + 239 - y, so within a column a cell's glyph rows
// lie at falling element numbers: row 7 first in memory, row 0 last.
#include <string.h>

#include <array>

#include "console/console_internal.h"

namespace {

constexpr int kColumnPixels = 240;
// The largest screen: the upper one, 400 x 240 pixels.
constexpr int kMaxCellColumns = 50;
constexpr int kMaxCellRows = kColumnPixels / 8;

// For a column's 8 pixels as bits (bit j the pixel at element j of the cell's column, that is
// glyph row 7 - j): a mask of 0xFFFF in each 16-bit lane whose bit is set, lanes 0-3 (the
// lower elements, first in memory) in `low`.
struct LaneMasks {
  u64 low, high;
};

constexpr std::array<LaneMasks, 256> makeLaneMasks() {
  std::array<LaneMasks, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int j = 0; j < 8; ++j) {
      if (!(bits & (1 << j))) continue;
      u64& word = j < 4 ? table[bits].low : table[bits].high;
      word |= u64{0xFFFF} << (16 * (j % 4));
    }
  }
  return table;
}

constexpr std::array<LaneMasks, 256> kLaneMasks = makeLaneMasks();

// Two neighbouring pixels of a column, moved as one word when the window scrolls.
typedef u32 __attribute__((may_alias)) PixelPair;

// The glyph turned to the framebuffer's order: byte k (counted from the most significant)
// holds pixel column k, its bit 7 - r the pixel of row r. An 8 x 8 bit-matrix transpose in
// three steps of swapping 1 x 1, 2 x 2 and 4 x 4 blocks (Hacker's Delight, 7-3).
u64 glyphColumns(const u8 rows[8]) {
  u64 x = 0;
  for (int r = 0; r < 8; ++r) x = (x << 8) | rows[r];
  u64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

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
  // own order, column by column, each from row 7 up to row 0: four pixels to a 64-bit word,
  // ink where the lane's mask is set, paper elsewhere.
  u16* column = con.frameBuffer + x * kColumnPixels + (kColumnPixels - 1 - y - 7);
  const u64 paper4 = u64{paperColour} * 0x0001000100010001ull;
  const u64 flip4 = u64{static_cast<u16>(inkColour ^ paperColour)} * 0x0001000100010001ull;
  const u64 columns = glyphColumns(rows);
  for (int k = 0; k < 8; ++k, column += kColumnPixels) {
    const LaneMasks& m = kLaneMasks[(columns >> (56 - 8 * k)) & 0xFF];
    const u64 low = paper4 ^ (flip4 & m.low);
    const u64 high = paper4 ^ (flip4 & m.high);
    memcpy(column, &low, sizeof low);
    memcpy(column + 4, &high, sizeof high);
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
    // element and the pairs move as words, from the top of the window downwards, in blocks of
    // four words: the move's own distance, so no block overlaps the one it fills. (A loop of
    // single words is an overlapping move to higher addresses, which a compiler turns into
    // memmove, and the console's newlib copies those a byte at a time.)
    const int topPair = (kColumnPixels - 1 - 8 * con.windowY) / 2;
    const int pairs = 4 * (con.windowHeight - 1);
    for (int x = 8 * con.windowX; x < 8 * (con.windowX + con.windowWidth); ++x) {
      PixelPair* to = reinterpret_cast<PixelPair*>(con.frameBuffer + x * kColumnPixels) + topPair;
      const PixelPair* from = to - 4;
      for (int i = 0; i < pairs; i += 4) memcpy(to - i - 3, from - i - 3, 4 * sizeof(PixelPair));
    }
  }
  consoleClearLine('2');
}

}  // extern "C"
