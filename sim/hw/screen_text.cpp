/*
 * Recognises text in a rendered frame by packing each 8x8 cell into a 64-bit shape and looking
 * that up in a table built from the font. screenText renders the screen and wraps the pixels in a
 * function, readScreenText walks the cells, and readCell identifies one. A shape must match a
 * glyph bit for bit.
 */
#include "sim/hw/screen_text.h"

#include <unordered_map>

#include "sim/hw/display.h"

namespace quill::sim {
namespace {

// The console's own font, compiled from the same generated data as the runtime's copy.
const uint8_t kFont[2048] = {
#include "source/console/default_font.inc"
};

const uint16_t kCp437[256] = {
#include "source/console/cp437.inc"
};

// Row r goes into byte r, the top row lowest. readCell has to pack its cells the same way for the
// lookup to work.
uint64_t glyphBits(int code) {
  uint64_t bits = 0;
  for (int r = 0; r < 8; ++r) bits |= uint64_t{kFont[code * 8 + r]} << (8 * r);
  return bits;
}

// Glyph bits -> code. Where several codes share a shape, a printable ASCII character wins,
// then the lowest code.
const std::unordered_map<uint64_t, int>& glyphsByShape() {
  static const std::unordered_map<uint64_t, int> table = [] {
    std::unordered_map<uint64_t, int> t;
    // emplace keeps the entry already there, so this pass must run before the one over all codes.
    for (int code = 0x20; code < 0x7F; ++code) t.emplace(glyphBits(code), code);
    for (int code = 0; code < 256; ++code) t.emplace(glyphBits(code), code);
    return t;
  }();
  return table;
}

// Sorts printable ASCII ahead of the rest: 0x41 stays 0x41, while 0x01 becomes 0x101.
int rank(int code) {
  return code >= 0x20 && code < 0x7F ? code : 0x100 + code;
}

// Three bytes reach 0xFFFF, enough for the 16-bit table entries. For example, 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

int readCell(const PixelAt& pixel, int column, int row) {
  uint32_t first = pixel(column * 8, row * 8);
  uint32_t second = first;
  bool two = false;
  uint64_t bitsOfFirst = 0;
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      const uint32_t c = pixel(column * 8 + k, row * 8 + r);
      if (c == first) {
        bitsOfFirst |= uint64_t{0x80u >> k} << (8 * r);
      } else if (!two) {
        second = c;
        two = true;
      } else if (c != second) {
        // A third colour cannot belong to a two-colour glyph.
        return -1;
      }
    }
  }
  // Without this, a cell of one colour would be looked up as a solid block, since every bit is
  // set.
  if (!two) return 0x20;
  // Either colour may be the ink.
  const auto& glyphs = glyphsByShape();
  const auto asInk = glyphs.find(bitsOfFirst);
  // The top-left pixel may be background, in which case the glyph is the complement of the bits
  // gathered.
  const auto asPaper = glyphs.find(~bitsOfFirst);
  if (asInk == glyphs.end()) return asPaper == glyphs.end() ? -1 : asPaper->second;
  if (asPaper == glyphs.end()) return asInk->second;
  return rank(asInk->second) <= rank(asPaper->second) ? asInk->second : asPaper->second;
}

std::vector<std::string> readScreenText(const PixelAt& pixel, int columns, int rows) {
  std::vector<std::string> lines;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      const int code = readCell(pixel, column, row);
      if (code < 0)
        line += '?';
      else if (code == 0 || code == 0x20 || code == 0xFF)
        line += ' ';
      else
        appendUtf8(line, kCp437[code]);
    }
    // For a blank line the search gives npos, and adding 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string screenText(const Display& display, Screen screen) {
  const int width = Display::width(screen);
  const std::vector<uint8_t> rgb = display.render(screen);
  const PixelAt pixel = [&rgb, width](int x, int y) {
    const uint8_t* p =
        &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  std::string text;
  for (const std::string& line : readScreenText(pixel, width / 8, Display::kHeight / 8)) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace quill::sim
