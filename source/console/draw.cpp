// Drawing glyphs into the framebuffer: one at the cursor, or a run of them along its row.
//
// The framebuffer is stored turned by a quarter turn: a run of 240-pixel columns, one per
// screen column from the left, each from the bottom of the screen up to the top. The pixel at
// screen column x, row y is element x * 240 + 239 - y, so within a column a cell's glyph rows
// lie at falling element numbers: row 7 first in memory, row 0 last. A cell is therefore 8
// runs of 8 pixels, one per pixel column, 480 bytes apart, and each run is written as one
// 16-byte word, ink or paper lane by lane as the glyph's masks (glyph_masks.h) say.
//
// Text repeats few glyphs in few colours, so each glyph's last drawing is kept: its 8 columns,
// with the font rows and the pen they were made from. Drawing it again with the same pen copies
// them. The columns are a function of those rows and that pen alone, so an entry found for a
// glyph of another font, or of a font changed in place, is used only when it is the same
// drawing.
#include <string.h>

#include "console/console_internal.h"
#include "console/glyph_masks.h"

namespace {

using console::GlyphMasks;
using console::Lanes;

constexpr int kColumnPixels = 240;

struct DrawnGlyph {
  Lanes columns[8];
  u64 rows;
  u64 pen;  // 0 while the entry has never been drawn
};
DrawnGlyph gDrawnGlyphs[256];

// What every glyph of a run is drawn with.
struct Pen {
  u16 paper, ink;
  bool underline, strike;
  u64 key;  // the above, as DrawnGlyph::pen
  const u8* font;
  int firstCode;  // the font's asciiOffset
  int glyphs;     // the font's numChars

  explicit Pen(const PrintConsole& con) {
    // Colour indexes outside 0..7 are not the console's; masking keeps the palette read in
    // bounds whatever a caller stored.
    int inkIndex = con.fg & 7;
    if (con.flags & CONATTR_BOLD)
      inkIndex += 8;
    else if (con.flags & CONATTR_FAINT)
      inkIndex += 16;
    int paperIndex = con.bg & 7;
    if (con.flags & CONATTR_REVERSE) {
      const int t = inkIndex;
      inkIndex = paperIndex;
      paperIndex = t;
    }
    paper = colorTable[paperIndex];
    ink = colorTable[inkIndex];
    underline = con.flags & CONATTR_UNDERLINE;
    strike = con.flags & CONATTR_STRIKE;
    key = paper | u64{ink} << 16 | u64{underline} << 32 | u64{strike} << 33 | u64{1} << 63;
    font = con.font.gfx;
    firstCode = con.font.asciiOffset;
    glyphs = con.font.numChars;
  }

  // Character `c`'s 8 columns in this pen, or null when the font has no such glyph.
  const Lanes* columns(int c) const {
    const int glyph = c - firstCode;
    if (glyph < 0 || glyph >= glyphs) return nullptr;
    u64 rows;
    memcpy(&rows, font + glyph * 8, sizeof rows);
    DrawnGlyph& drawn = gDrawnGlyphs[glyph & 255];
    if (drawn.rows != rows || drawn.pen != key) {
      const GlyphMasks masks(font + glyph * 8, underline, strike);
      const Lanes paperLanes = console::lanesOf(paper);
      const Lanes flip = console::lanesOf(static_cast<u16>(ink ^ paper));
      for (int k = 0; k < 8; ++k) drawn.columns[k] = paperLanes ^ (flip & masks.column(k));
      drawn.rows = rows;
      drawn.pen = key;
    }
    return drawn.columns;
  }

  // Draws character `c`, when the font has it, in the cell whose glyph row 7 of its left column
  // is at `cell`.
  void draw(u16* cell, int c) const {
    const Lanes* drawn = columns(c);
    if (drawn == nullptr) return;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) memcpy(cell + k * kColumnPixels, &drawn[k], sizeof drawn[k]);
  }

  // Draws `c` in `count` cells from `cell` on, one cell after another along the row.
  void fill(u16* cell, int c, int count) const {
    const Lanes* drawn = columns(c);
    if (drawn == nullptr) return;
    for (int i = 0; i < count; ++i, cell += 8 * kColumnPixels)
      for (int k = 0; k < 8; ++k) memcpy(cell + k * kColumnPixels, &drawn[k], sizeof drawn[k]);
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
