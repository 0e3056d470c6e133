// The buttons and the touch screen as the user holds them. The front end's script (or a test)
// changes this state; the input services sample it into their shared memory rings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quill::sim {

// The touch screen's size in pixels; a touch point lies inside it.
constexpr uint16_t kTouchWidth = 320;
constexpr uint16_t kTouchHeight = 240;

// The buttons the New 3DS's extra pad ("ir:rst") reports: ZL, ZR and the C-stick. The older
// model has none of them.
constexpr uint32_t kExtraPadKeys = 0x0000C000u | 0x0F000000u;

struct TouchPoint {
  uint16_t x = 0;
  uint16_t y = 0;
};

class InputDevice {
 public:
  void press(uint32_t keys) { held_ |= keys; }
  void release(uint32_t keys) { held_ &= ~keys; }
  // False, changing nothing, for a point outside the screen.
  bool touch(TouchPoint point);
  void untouch() { touch_.reset(); }

  uint32_t held() const { return held_; }
  std::optional<TouchPoint> touchPoint() const { return touch_; }

 private:
  uint32_t held_ = 0;
  std::optional<TouchPoint> touch_;
};

// A button by the name of its KEY_ constant without the prefix ("A", "ZL", "CPAD_UP"). TOUCH
// is no button (the touch screen sets it), and the two-bit names (UP = DUP | CPAD_UP, ...) are
// not one button either.
struct ButtonName {
  std::string_view name;
  uint32_t bit;
};
std::span<const ButtonName> buttonNames();
// The bit of the button called `name`; none for another name.
std::optional<uint32_t> buttonNamed(std::string_view name);

}  // namespace quill::sim
