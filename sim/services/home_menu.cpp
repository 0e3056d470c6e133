/*
 * Paints the HOME menu's two pictures and puts them on the display while taking or returning the
 * GPU right. show() and leave() are a pair: the second releases the right and replaces both
 * pictures with empty ones.
 */
#include "sim/services/home_menu.h"

#include "sim/kernel/kernel.h"
#include "sim/services/gsp_gpu.h"

namespace quill::sim {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kSky = {0x2a, 0x5d, 0xa8}, kBand = {0xf2, 0xf2, 0xf2}, kTray = {0xd8, 0xdc, 0xe0};
constexpr Rgb kTiles[] = {{0xe8, 0x4a, 0x3c}, {0x3c, 0xb8, 0x5a}, {0xf0, 0xb0, 0x28},
                          {0x8a, 0x4c, 0xc8}, {0x28, 0xa8, 0xd8}, {0x60, 0x60, 0x60}};

}  // namespace

// Upper screen: a blue sky with a light band across the middle. Lower screen: a tray of six
// coloured tiles, three by two, as the menu's icons.
std::vector<uint8_t> HomeMenu::picture(Screen s) {
  const int w = Display::width(s), h = Display::kHeight;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = kTray;
      if (s == Screen::Top) {
        c = (y >= 100 && y < 140) ? kBand : kSky;
      } else {
        // Division truncates towards zero, so x = 5 also gives column 0; the x >= 20 and y >= 30
        // tests keep that margin out. A tile fills 80 pixels of each 100-pixel step: x = 130 is 10
        // into column 1, x = 105 is 85 into column 0 and falls in the gap.
        const int col = (x - 20) / 100, row = (y - 30) / 100;
        const bool inTile =
            x >= 20 && y >= 30 && col < 3 && row < 2 && (x - 20) % 100 < 80 && (y - 30) % 100 < 80;
        if (inTile) c = kTiles[row * 3 + col];
      }
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return rgb;
}

void HomeMenu::show() {
  // A right still held elsewhere changes only the trace note; the pictures go up either way.
  if (gpu_.takeRightFor(this)) {
    kernel_.traceLocked("note HOME menu: takes the GPU right and shows its picture");
  } else {
    kernel_.traceLocked(
        "note HOME menu: the application still holds the GPU right; the menu shows its picture");
  }
  display_.showPicture(Screen::Top, picture(Screen::Top));
  display_.showPicture(Screen::Bottom, picture(Screen::Bottom));
}

void HomeMenu::leave() {
  gpu_.releaseRightOf(this);
  display_.showPicture(Screen::Top, {});
  display_.showPicture(Screen::Bottom, {});
  kernel_.traceLocked("note HOME menu: gives the screens and the GPU right back");
}

}  // namespace quill::sim
