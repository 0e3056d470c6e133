/*
 * Builds a console that draws into a vector and turns its pixels back into text and colours, so
 * the constructor's setup must come before a write or a read.
 */
#include "tests/console/screen.h"

#include "console/console_internal.h"
#include "sim/hw/screen_text.h"

namespace quill::test {

TestScreen::TestScreen() : con(defaultConsole), frame(kPixels, 0x1111) {
  con.frameBuffer = frame.data();
  con.consoleWidth = con.windowWidth = kColumns;
  currentConsole = &con;
  consoleResetParser();
  consoleCls('2');
}

TestScreen::~TestScreen() {
  gConsoleFlush = nullptr;
}

std::vector<std::string> TestScreen::lines() const {
  return sim::readScreenText([this](int x, int y) { return uint32_t{pixel(x, y)}; }, kColumns,
                             kRows);
}

std::vector<std::pair<int, std::string>> TestScreen::nonBlankRows() const {
  std::vector<std::pair<int, std::string>> out;
  const auto all = lines();
  for (int r = 0; r < kRows; ++r)
    if (!all[r].empty()) out.emplace_back(r, all[r]);
  return out;
}

// Walks the glyph's 64 pixels and keeps the last set and the last clear one: i = 19 is row 2,
// column 3. The glyph needs both kinds, or an index stays -1.
std::pair<u16, u16> TestScreen::inkAndPaper(int column, int row, unsigned char c) const {
  int inkAt = -1, paperAt = -1;
  for (int i = 0; i < 64; ++i) {
    const bool set = default_font_bin[c * 8 + i / 8] & (0x80 >> (i % 8));
    (set ? inkAt : paperAt) = i;
  }
  return {pixel(column * 8 + inkAt % 8, row * 8 + inkAt / 8),
          pixel(column * 8 + paperAt % 8, row * 8 + paperAt / 8)};
}

}  // namespace quill::test
