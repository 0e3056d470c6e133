// The two screens. Each shows the framebuffer its current description names; a new
// description (from the GPU service) takes effect at the next vertical blank, when the display
// latches it and takes that frame's pixels from the process's memory, as the screen scans them
// out. What a frame showed therefore stays what it was, whatever the process does to its
// memory later (frees it, exits).
//
// Framebuffer layout, as the screens read it: the buffer is the screen turned by a quarter
// turn, a run of columns from the left edge to the right, each of 240 pixels from the bottom
// edge up to the top; pixel (x, y) (y = 0 at the top) is at
//
//   address + x * stride + (239 - y) * bytes per pixel
//
// where stride is the description's framebuf_widthbytesize. Formats (bits 0-2 of the format
// word), as the screens decode them:
//
//   value  format    bytes  in memory
//   0      RGBA8     4      A, B, G, R
//   1      BGR8      3      B, G, R
//   2      RGB565    2      little-endian word: R 15-11, G 10-5, B 4-0
//   3      RGB5_A1   2      little-endian word: R 15-11, G 10-6, B 5-1, A 0
//   4      RGBA4     2      little-endian word: R 15-12, G 11-8, B 7-4, A 3-0
//   5-7    as BGR8
//
// Modes of the upper screen, from bits 5 and 6 of its format word:
//
//   bit 5  bit 6  mode
//   1      any    stereoscopic: the left eye sees leftAddr, the right eye rightAddr
//   0      1      two-dimensional: both eyes see leftAddr, 400 columns
//   0      0      wide: leftAddr holds 800 columns; the left eye sees the even ones, the right
//                 eye the odd ones
//
// What the display renders is what one eye sees, the left one unless showEye says otherwise.
// The lower screen has one image of 320 columns whatever its format word's bits.
//
// A screen with no description yet shows black, and so do both while the LCDs are forced
// black. So does one whose framebuffer is not all in
// the process's memory: the display reads only through the kernel's checked access, and says
// so once per such description in the trace.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quill::sim {

class Kernel;

enum class Screen { Top = 0, Bottom = 1 };
enum class Eye { Left = 0, Right = 1 };

// What a screen is told to show: the seven words of a framebuffer description, in order.
struct FramebufferDesc {
  uint32_t activeFramebuf = 0;
  uint32_t leftAddr = 0;  // the image shown (the left eye's on the upper screen)
  uint32_t rightAddr = 0;
  uint32_t stride = 0;  // bytes from one column to the next
  uint32_t format = 0;
  uint32_t dispSelect = 0;
  uint32_t unk = 0;

  static FramebufferDesc fromWords(const uint32_t* words);
  bool operator==(const FramebufferDesc&) const = default;
};

class Display {
 public:
  static constexpr int kHeight = 240;
  static constexpr int width(Screen s) { return s == Screen::Top ? 400 : 320; }
  static constexpr unsigned bytesPerPixel(uint32_t format) {
    switch (format & 7) {
      case 0:
        return 4;
      case 2:
      case 3:
      case 4:
        return 2;
      default:
        return 3;
    }
  }

  explicit Display(Kernel& kernel) : kernel_(kernel) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // All of the following with the kernel lock held (from a service or a vertical blank hook),
  // or once the run is over.

  // The description screen `s` shows from the next latch on.
  void set(Screen s, const FramebufferDesc& desc);
  // Both screens show black from the next latch on while `on` (the LCDs forced black).
  void forceBlack(bool on) { pendingBlack_ = on; }
  // Another program's picture on screen `s` (the HOME menu's) from the next latch on, as 8-bit
  // RGB rows from the top-left (width x 240 x 3 bytes); an empty one gives the screen back to
  // the process's framebuffer.
  void showPicture(Screen s, std::vector<uint8_t> rgb);
  // The vertical blank: each screen takes its newest description and, while the screens are
  // watched, that frame's pixels.
  void latch();
  // Whether anyone will look at what the screens show (render); a run that never does need not
  // copy each frame's pixels. Watched from the start; an unwatched screen renders black.
  void watch(bool on) { watched_ = on; }
  // The eye whose image of the upper screen is taken and rendered, from the next latch on.
  void showEye(Eye eye) { eye_ = eye; }

  // The description shown since the last latch; none before the first.
  std::optional<FramebufferDesc> shown(Screen s) const { return screens_[index(s)].shown; }
  bool forcedBlack() const { return black_; }
  // The last frame of `s` as 8-bit RGB, row by row from the top-left: width x 240 x 3 bytes.
  std::vector<uint8_t> render(Screen s) const;
  // The same into `out`, which holds width x 240 x 3 bytes.
  void render(Screen s, uint8_t* out) const;

 private:
  struct State {
    std::optional<FramebufferDesc> pending;
    std::optional<FramebufferDesc> shown;
    std::vector<uint8_t> pixels;             // the latched framebuffer bytes; empty: black
    std::optional<FramebufferDesc> refused;  // the bad description last traced (once each)
    std::optional<std::vector<uint8_t>> pendingPicture;
    std::vector<uint8_t> picture;  // another program's frame, shown in place of the process's
  };
  static size_t index(Screen s) { return static_cast<size_t>(s); }
  void take(Screen s, State& state);

  Kernel& kernel_;
  std::array<State, 2> screens_;
  bool pendingBlack_ = false;
  bool black_ = false;
  bool watched_ = true;
  Eye eye_ = Eye::Left;
};

}  // namespace quill::sim
