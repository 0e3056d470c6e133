// Drawing glyphs into the framebuffer: one at the cursor, or a run of them along its row.
//
// The framebuffer is stored turned by a quarter turn: a run of 240-pixel columns, one per
// screen column from the left, each from the bottom of the screen up to the top. The pixel at
// screen column x, row y is element x * 240 + 239 - y, so within a column a cell's glyph rows
// lie at falling element numbers: row 7 first in memory, row 0 last. A cell is therefore 8
// runs of 8 pixels, one per pixel column, 480 bytes apart, and each run is written as one
// 16-byte word, ink or paper lane by lane as the glyph's masks (glyph_masks.h) say.
#include <string.h>

#include "console/console_internal.h"
#include "console/glyph_masks.h"

namespace {

using console::GlyphMasks;
using console::Lanes;

constexpr int kColumnPixels = 240;

// What every glyph of a run is drawn with.
struct Pen {
  Lanes paper;
  Lanes flip;  // ink XOR paper
  bool underline, strike;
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
    paper = console::lanesOf(paperColour);
    flip = console::lanesOf(static_cast<u16>(colorTable[ink] ^ paperColour));
    underline = con.flags & CONATTR_UNDERLINE;
    strike = con.flags & CONATTR_STRIKE;
    font = con.font.gfx;
    firstCode = con.font.asciiOffset;
    glyphs = con.font.numChars;
  }

  // Draws character `c`, when the font has it, in the cell whose glyph row 7 of its left column
  // is at `cell`.
  void draw(u16* cell, int c) const {
    const int glyph = c - firstCode;
    if (glyph < 0 || glyph >= glyphs) return;
    const GlyphMasks masks(font + glyph * 8, underline, strike);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k, cell += kColumnPixels) {
      const Lanes pixels = paper ^ (flip & masks.column(k));
      memcpy(cell, &pixels, sizeof pixels);
    }
  }

  // Draws `c` in `count` cells from `cell` on, one cell after another along the row.
  void fill(u16* cell, int c, int count) const {
    const int glyph = c - firstCode;
    if (glyph < 0 || glyph >= glyphs) return;
    const GlyphMasks masks(font + glyph * 8, underline, strike);
    Lanes columns[8];
    for (int k = 0; k < 8; ++k) columns[k] = paper ^ (flip & masks.column(k));
    for (int i = 0; i < count; ++i, cell += 8 * kColumnPixels)
      for (int k = 0; k < 8; ++k) memcpy(cell + k * kColumnPixels, &columns[k], sizeof columns[k]);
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
  if (text == nullptr) {
    pen.fill(cell, c, count);
    return;
  }
  for (int i = 0; i < count; ++i, cell += 8 * kColumnPixels) pen.draw(cell, text[i]);
}

extern "C" void consoleDrawChar(int c) {
  const PrintConsole& con = *currentConsole;
  // A cursor left outside the window (by a tab past the last column) draws nothing.
  if (!consoleCursorCellVisible(con)) return;
  Pen(con).draw(cellAt(con, con.cursorX), c);
}
