#include "sim/services/applet_canvas.h"

#include <algorithm>

namespace quill::sim {

namespace {

// The console's font, from the same generated data as the runtime's and the text reader's.
const uint8_t kFont[2048] = {
#include "source/console/default_font.inc"
};

const uint16_t kCp437[256] = {
#include "source/console/cp437.inc"
};

// The font's code for `c`: printable ASCII is its own code, anything else its code page 437
// position, or '?'.
int fontCode(char16_t c) {
  if (c >= 0x20 && c < 0x7F) return c;
  const auto* at = std::find(std::begin(kCp437), std::end(kCp437), c);
  return at == std::end(kCp437) || c == 0 ? '?' : int(at - std::begin(kCp437));
}

}  // namespace

AppletCanvas::AppletCanvas(Screen screen, Rgb fill)
    : width_(Display::width(screen)), rgb_(size_t(width_) * Display::kHeight * 3) {
  this->fill(0, 0, width_, Display::kHeight, fill);
}

AppletCanvas::AppletCanvas(Screen screen, std::vector<uint8_t> picture, bool darken)
    : width_(Display::width(screen)), rgb_(std::move(picture)) {
  rgb_.resize(size_t(width_) * Display::kHeight * 3);
  if (darken) {
    for (uint8_t& channel : rgb_) channel /= 2;
  }
}

void AppletCanvas::fill(int x, int y, int w, int h, Rgb colour) {
  for (int row = std::max(y, 0); row < std::min(y + h, Display::kHeight); ++row) {
    for (int col = std::max(x, 0); col < std::min(x + w, width_); ++col) {
      uint8_t* p = &rgb_[(size_t(row) * width_ + col) * 3];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

void AppletCanvas::text(int column, int row, const std::u16string& text, Rgb ink, Rgb paper) {
  for (size_t i = 0; i < text.size() && column + int(i) < columns(); ++i) {
    const uint8_t* glyph = &kFont[fontCode(text[i]) * 8];
    const int x0 = (column + int(i)) * 8, y0 = row * 8;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x)
        fill(x0 + x, y0 + y, 1, 1, (glyph[y] >> (7 - x)) & 1 ? ink : paper);
    }
  }
}

}  // namespace quill::sim
