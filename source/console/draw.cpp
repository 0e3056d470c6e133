// Drawing glyphs into the framebuffer: one at the cursor, or a run of them along its row.
//
// The framebuffer is stored turned by a quarter turn: a run of 240-pixel columns, one per
// screen column from the left, each from the bottom of the screen up to the top. The pixel at
// screen column x, row y is element x * 240 + 239 - y, so within a column a cell's glyph rows
// lie at falling element numbers: row 7 first in memory, row 0 last. A cell is therefore 8
// runs of 8 pixels, one per pixel column, 480 bytes apart, and each run is written as one
// 16-byte word. The glyph's 8 row bytes are put in 8 lanes in that same order once; pixel
// column k is then lane by lane the test of bit 7 - k, which picks ink or paper.
#include <string.h>

#include <bit>

#include "console/console_internal.h"

namespace {

constexpr int kColumnPixels = 240;

// One column of a cell: 8 pixels, glyph row 7 first; or a glyph's 8 rows in that order.
typedef u16 Lanes __attribute__((vector_size(16)));
typedef u8 RowBytes __attribute__((vector_size(8)));

// The glyph's rows in the lanes' order: lane j holds row 7 - j.
inline Lanes glyphLanes(const u8 rows[8]) {
  u64 word;
  memcpy(&word, rows, sizeof word);
  // Row 0 must land in the last lane, so in the most significant byte.
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  RowBytes bytes;
  memcpy(&bytes, &word, sizeof bytes);
  return __builtin_convertvector(bytes, Lanes);
}

// Rows 7 (underline, lane 0) and 3 (strike, lane 4) fully set.
constexpr Lanes kUnderlineRow = {0xFF, 0, 0, 0, 0, 0, 0, 0};
constexpr Lanes kStrikeRow = {0, 0, 0, 0, 0xFF, 0, 0, 0};

// What every glyph of a run is drawn with.
struct Pen {
  Lanes paper;
  Lanes flip;        // ink XOR paper
  Lanes forcedRows;  // the attribute rows drawn fully set
  const u8* font;
  int firstCode;  // the font's asciiOffset
  int glyphs;     // the font's numChars

  explicit Pen(const PrintConsole& con) {
    // Colour indexes outside 0..7 are not the console's; masking keeps the palette read in
    // bounds whatever a caller stored.
    int ink = con.fg & 7;
    if (con.flags & CONATTR_BOLD)
      ink += 8;
    else if (con.flags & CONATTR_FAINT)
      ink += 16;
    int background = con.bg & 7;
    if (con.flags & CONATTR_REVERSE) {
      const int t = ink;
      ink = background;
      background = t;
    }
    const u16 paperColour = colorTable[background];
    paper = Lanes{} + paperColour;
    flip = Lanes{} + static_cast<u16>(colorTable[ink] ^ paperColour);
    forcedRows = (con.flags & CONATTR_UNDERLINE ? kUnderlineRow : Lanes{}) |
                 (con.flags & CONATTR_STRIKE ? kStrikeRow : Lanes{});
    font = con.font.gfx;
    firstCode = con.font.asciiOffset;
    glyphs = con.font.numChars;
  }

  // Whether character `c` has a glyph; its rows, attributes included, in `rows`.
  bool rowsOf(int c, Lanes& rows) const {
    const int glyph = c - firstCode;
    if (glyph < 0 || glyph >= glyphs) return false;
    rows = glyphLanes(font + glyph * 8) | forcedRows;
    return true;
  }

  // Writes the cell whose glyph row 7 of its left column is at `cell`.
  void draw(u16* cell, Lanes rows) const {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k, cell += kColumnPixels) {
      const Lanes bit = Lanes{} + static_cast<u16>(0x80 >> k);
      const Lanes inked = reinterpret_cast<Lanes>((rows & bit) == bit);
      const Lanes pixels = paper ^ (flip & inked);
      memcpy(cell, &pixels, sizeof pixels);
    }
  }
};

// Glyph row 7 of the left pixel column of the cursor's cell, `column` cells to the right.
u16* cellAt(const PrintConsole& con, int column) {
  const int x = 8 * (column + con.windowX);
  const int y = 8 * (consoleRowSlot(con, con.cursorY) + con.windowY);
  return con.frameBuffer + x * kColumnPixels + (kColumnPixels - 1 - y - 7);
}

}  // namespace

void consoleDrawRun(const unsigned char* text, int c, int count) {
  const PrintConsole& con = *currentConsole;
  const Pen pen(con);
  u16* cell = cellAt(con, con.cursorX);
  constexpr int kCellStride = 8 * kColumnPixels;
  Lanes rows;
  if (text == nullptr) {
    if (!pen.rowsOf(c, rows)) return;
    for (int i = 0; i < count; ++i, cell += kCellStride) pen.draw(cell, rows);
    return;
  }
  for (int i = 0; i < count; ++i, cell += kCellStride)
    if (pen.rowsOf(text[i], rows)) pen.draw(cell, rows);
}

extern "C" void consoleDrawChar(int c) {
  const PrintConsole& con = *currentConsole;
  // A cursor left outside the window (by a tab past the last column) draws nothing.
  if (!consoleCursorCellVisible(con)) return;
  const Pen pen(con);
  Lanes rows;
  if (pen.rowsOf(c, rows)) pen.draw(cellAt(con, con.cursorX), rows);
}
