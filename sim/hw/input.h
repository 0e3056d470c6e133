// The buttons, the touch screen, the circle pad and the motion sensors as the user holds them.
// The front end's script (or a test) changes this state; the input services sample it into
// their shared memory rings.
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

// The circle pad's position: right and up are positive, and the pad reaches about 156 from
// the centre on either axis.
constexpr int16_t kCircleReach = 156;
struct CirclePosition {
  int16_t dx = 0;
  int16_t dy = 0;
};

// An accelerometer or gyroscope reading, raw as the sensor gives it.
struct Motion {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

class InputDevice {
 public:
  void press(uint32_t keys) { held_ |= keys; }
  void release(uint32_t keys) { held_ &= ~keys; }
  // False, changing nothing, for a point outside the screen.
  bool touch(TouchPoint point);
  void untouch() { touch_.reset(); }
  // False, changing nothing, for a position beyond the pad's reach.
  bool moveCircle(CirclePosition at);
  void setAccel(Motion value) { accel_ = value; }
  void setGyro(Motion value) { gyro_ = value; }

  uint32_t held() const { return held_; }
  std::optional<TouchPoint> touchPoint() const { return touch_; }
  CirclePosition circle() const { return circle_; }
  Motion accel() const { return accel_; }
  Motion gyro() const { return gyro_; }

 private:
  uint32_t held_ = 0;
  std::optional<TouchPoint> touch_;
  CirclePosition circle_;
  Motion accel_;
  Motion gyro_;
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
