// A picture a stand-in applet shows on one screen: 8-bit RGB rows from the top-left, as
// Display::showPicture takes it, with rectangles and text in the console's own 8x8 font.
// Text is laid in whole cells (column x 8, row x 8), so what a stand-in writes on the upper
// screen reads back as text (screen_text.h), as the console's text console does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hw/display.h"

namespace quill::sim {

struct Rgb {
  uint8_t r, g, b;
};

class AppletCanvas {
 public:
  // A screen filled with `fill`.
  AppletCanvas(Screen screen, Rgb fill);
  // A screen showing `picture` (a frame as Display::render gives it), darkened to half when
  // `darken`.
  AppletCanvas(Screen screen, std::vector<uint8_t> picture, bool darken);

  int columns() const { return width_ / 8; }
  void fill(int x, int y, int w, int h, Rgb colour);
  // `text` (UTF-16) from cell (column, row) on, one character a cell, cut at the screen's
  // edge; a character the font lacks shows as '?'.
  void text(int column, int row, const std::u16string& text, Rgb ink, Rgb paper);
  std::vector<uint8_t> take() { return std::move(rgb_); }

 private:
  int width_;
  std::vector<uint8_t> rgb_;
};

}  // namespace quill::sim
