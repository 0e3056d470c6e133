// A glyph's cell as the framebuffer holds it: for each of its 8 pixel columns (k = 0 leftmost),
// the column's 8 pixels from glyph row 7 up to row 0, as 16-bit lanes that are all ones where
// the glyph is inked. Lane j of column k is bit 7 - k of row 7 - j.
//
// Two ways to the same masks. Where the processor has 16-byte vector registers (SSE2 on the
// host), the 8 row bytes go into 8 lanes once, and each column is a lane-wise test of one bit.
// The console's ARM11 has no vector registers, so a lane-wise test would be a comparison per
// lane; there the glyph is turned into its 8 column bytes once (an 8 x 8 bit transpose), and
// each column's lanes come from a table of the 256 columns there can be.
#pragma once

#include <string.h>

#include <array>
#include <bit>

#include <3ds/types.h>

namespace console {

// One column of a cell: 8 pixels, glyph row 7 first.
typedef u16 Lanes __attribute__((vector_size(16)));

// Every lane `v`.
inline Lanes lanesOf(u16 v) {
  return Lanes{v, v, v, v, v, v, v, v};
}

// The glyph's rows as one word, row 0 most significant.
inline u64 glyphWord(const u8 rows[8]) {
  u64 word;
  memcpy(&word, rows, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

class GlyphMasksByLanes {
 public:
  // `underline` and `strike` draw rows 7 and 3 fully set.
  GlyphMasksByLanes(const u8 rows[8], bool underline, bool strike) {
    typedef u8 RowBytes __attribute__((vector_size(8)));
    const u64 word = glyphWord(rows);
    RowBytes bytes;
    memcpy(&bytes, &word, sizeof bytes);
    // Row 0 was most significant, so it lands in the last lane.
    rows_ = __builtin_convertvector(bytes, Lanes);
    if (underline) rows_ |= Lanes{0xFF, 0, 0, 0, 0, 0, 0, 0};
    if (strike) rows_ |= Lanes{0, 0, 0, 0, 0xFF, 0, 0, 0};
  }

  Lanes column(int k) const {
    const Lanes bit = lanesOf(static_cast<u16>(0x80 >> k));
    return reinterpret_cast<Lanes>((rows_ & bit) == bit);
  }

 private:
  Lanes rows_;  // lane j: row 7 - j
};

// For a column's bits (bit j the pixel of lane j): all ones in the lanes whose bit is set.
struct alignas(16) ColumnMask {
  u64 low, high;  // lanes 0-3, lanes 4-7
};

constexpr std::array<ColumnMask, 256> makeColumnMasks() {
  std::array<ColumnMask, 256> table{};
  for (int bits = 0; bits < 256; ++bits)
    for (int j = 0; j < 8; ++j)
      if (bits & (1 << j))
        (j < 4 ? table[bits].low : table[bits].high) |= u64{0xFFFF} << (16 * (j % 4));
  return table;
}

inline constexpr std::array<ColumnMask, 256> kColumnMasks = makeColumnMasks();

class GlyphMasksByTable {
 public:
  GlyphMasksByTable(const u8 rows[8], bool underline, bool strike) {
    // An 8 x 8 bit-matrix transpose in three steps of swapping 1 x 1, 2 x 2 and 4 x 4 blocks
    // (Hacker's Delight, 7-3): byte k (from the most significant) becomes pixel column k, its
    // bit 7 - r the pixel of row r.
    u64 x = glyphWord(rows);
    u64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    // Row 7 is bit 0 of every column, row 3 bit 4.
    if (underline) x |= 0x0101010101010101ull;
    if (strike) x |= 0x1010101010101010ull;
    columns_ = x;
  }

  Lanes column(int k) const {
    Lanes mask;
    memcpy(&mask, &kColumnMasks[(columns_ >> (56 - 8 * k)) & 0xFF], sizeof mask);
    return mask;
  }

 private:
  u64 columns_;
};

#if defined(__SSE2__) || defined(__ARM_NEON)
using GlyphMasks = GlyphMasksByLanes;
#else
using GlyphMasks = GlyphMasksByTable;
#endif

}  // namespace console
