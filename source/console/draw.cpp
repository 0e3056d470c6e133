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
//
// One glyph at the cursor (consoleDrawChar) is drawn once per character on the byte-at-a-time
// path, and checking that the window lies on the screen and working out the pen cost more than
// the drawing. Both follow from the record's screen, window, colour and attribute fields, its
// buffer and the screens consoleInit recorded, so the last result is kept with those bytes and
// used again while the record holds the same.
#include <stddef.h>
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

// The colours and attributes every glyph of a run is drawn with.
struct Pen {
  u16 paper, ink;
  bool underline, strike;
  u64 key;  // the above, as DrawnGlyph::pen

  Pen() = default;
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
  }
};

// Character `c`'s 8 columns in `font` and `pen`, or null when the font has no such glyph.
[[gnu::always_inline]] inline const Lanes* drawnGlyph(const ConsoleFont& font, const Pen& pen,
                                                      int c) {
  const int glyph = c - font.asciiOffset;
  if (glyph < 0 || glyph >= font.numChars) return nullptr;
  u64 rows;
  memcpy(&rows, font.gfx + glyph * 8, sizeof rows);
  DrawnGlyph& drawn = gDrawnGlyphs[glyph & 255];
  if (drawn.rows != rows || drawn.pen != pen.key) {
    const GlyphMasks masks(font.gfx + glyph * 8, pen.underline, pen.strike);
    const Lanes paper = console::lanesOf(pen.paper);
    const Lanes flip = console::lanesOf(static_cast<u16>(pen.ink ^ pen.paper));
    for (int k = 0; k < 8; ++k) drawn.columns[k] = paper ^ (flip & masks.column(k));
    drawn.rows = rows;
    drawn.pen = pen.key;
  }
  return drawn.columns;
}

// Copies a glyph's columns into the cell whose glyph row 7 of its left column is at `cell`.
void copyGlyph(u16* cell, const Lanes* columns) {
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) memcpy(cell + k * kColumnPixels, &columns[k], sizeof columns[k]);
}

// The record's fields, from consoleWidth to flags, that the window's check and the pen read.
constexpr size_t kSettingOffset = offsetof(PrintConsole, consoleWidth);
constexpr size_t kSettingBytes = offsetof(PrintConsole, flags) + sizeof(int) - kSettingOffset;
static_assert(kSettingBytes == 10 * sizeof(int), "the fields lie side by side");

struct SettingMemo {
  bool valid;
  bool onScreen;
  const u16* frameBuffer;
  unsigned screens;  // gConsoleScreensChanges
  u8 fields[kSettingBytes];
  Pen pen;
};
SettingMemo gSetting;

// Whether the window lies on its screen, and with it the pen when it does.
const SettingMemo& settingOf(const PrintConsole& con) {
  const u8* fields = reinterpret_cast<const u8*>(&con) + kSettingOffset;
  if (gSetting.valid && gSetting.frameBuffer == con.frameBuffer &&
      gSetting.screens == gConsoleScreensChanges &&
      memcmp(gSetting.fields, fields, kSettingBytes) == 0)
    return gSetting;
  gSetting.valid = true;
  gSetting.onScreen = consoleWindowOnScreen(con);
  gSetting.frameBuffer = con.frameBuffer;
  gSetting.screens = gConsoleScreensChanges;
  memcpy(gSetting.fields, fields, kSettingBytes);
  gSetting.pen = Pen(con);
  return gSetting;
}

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
    const Lanes* columns = drawnGlyph(con.font, pen, c);
    if (columns == nullptr) return;
    for (int i = 0; i < count; ++i, cell += 8 * kColumnPixels) copyGlyph(cell, columns);
    return;
  }
  for (int i = 0; i < count; ++i, cell += 8 * kColumnPixels)
    if (const Lanes* columns = drawnGlyph(con.font, pen, text[i])) copyGlyph(cell, columns);
}

extern "C" void consoleDrawChar(int c) {
  const PrintConsole& con = *currentConsole;
  const SettingMemo& setting = settingOf(con);
  // A cursor left outside the window (by a tab past the last column) draws nothing.
  if (!setting.onScreen || !consoleCursorInWindow(con)) return;
  if (const Lanes* columns = drawnGlyph(con.font, setting.pen, c))
    copyGlyph(cellAt(con, con.cursorX), columns);
}
