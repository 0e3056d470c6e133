// The two ways to a glyph's column masks (the console's vector lanes and its table) against the
// masks' definition, pixel by pixel: the default font's 256 glyphs, every byte value in every
// row, each with and without underline and strike.
#include <gtest/gtest.h>

#include <3ds/console.h>

#include <vector>

#include "console/glyph_masks.h"

namespace {

using console::GlyphMasksByLanes;
using console::GlyphMasksByTable;
using console::Lanes;

// Lane j of column k: bit 7 - k of row 7 - j, rows 7 and 3 forced by underline and strike.
Lanes expectedColumn(const u8 rows[8], bool underline, bool strike, int k) {
  Lanes column{};
  for (int j = 0; j < 8; ++j) {
    const int row = 7 - j;
    const bool forced = (row == 7 && underline) || (row == 3 && strike);
    if (forced || (rows[row] & (0x80 >> k))) column[j] = 0xFFFF;
  }
  return column;
}

template <typename Masks>
void expectDefinition(const char* way, const u8 rows[8], bool underline, bool strike) {
  const Masks masks(rows, underline, strike);
  for (int k = 0; k < 8; ++k) {
    const Lanes got = masks.column(k);
    const Lanes want = expectedColumn(rows, underline, strike, k);
    for (int j = 0; j < 8; ++j)
      ASSERT_EQ(got[j], want[j]) << way << ", column " << k << ", lane " << j << ", rows "
                                 << testing::PrintToString(std::vector<u8>(rows, rows + 8))
                                 << (underline ? ", underline" : "") << (strike ? ", strike" : "");
  }
}

TEST(GlyphMasks, BothWaysGiveTheDefinedMasks) {
  std::vector<std::vector<u8>> glyphs;
  for (int g = 0; g < 256; ++g)
    glyphs.emplace_back(default_font_bin + 8 * g, default_font_bin + 8 * g + 8);
  for (int row = 0; row < 8; ++row)
    for (int value = 0; value < 256; ++value) {
      std::vector<u8> rows(8, 0);
      rows[row] = static_cast<u8>(value);
      glyphs.push_back(rows);
    }
  for (const auto& rows : glyphs)
    for (const bool underline : {false, true})
      for (const bool strike : {false, true}) {
        expectDefinition<GlyphMasksByLanes>("lanes", rows.data(), underline, strike);
        expectDefinition<GlyphMasksByTable>("table", rows.data(), underline, strike);
      }
}

}  // namespace
