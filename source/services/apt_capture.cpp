// The capture-info record the application sends the HOME menu: the size, layout and pixel
// formats of a capture of its two screens, lower screen first.
//
//   word  content
//   0     total size in bytes
//   1     1 when the upper screen's two images differ (stereo), else 0
//   2     offset of the upper screen's left image (after the lower screen)
//   3     offset of the upper screen's right image (word 2 when not stereo)
//   4     the upper screen's pixel format (low three bits)
//   5, 6  offsets of the lower screen's images: always 0
//   7     the lower screen's pixel format (low three bits)
//
// Each image is 256 pixels high (the screens' 240 rounded up); formats above 1 take two bytes
// a pixel, formats 0 and 1 three.
#include <3ds/services/apt.h>
#include <3ds/services/gspgpu.h>

namespace {

constexpr u32 kLowerImage2 = 0x28000, kLowerImage3 = 0x3c000;  // 320 x 256 pixels
constexpr u32 kUpperImagePixels = 0x19000;                     // 400 x 256 pixels
constexpr u32 kUpperBlock2 = 0x40000, kUpperBlock3 = 0x60000;

u32 bytesPerPixel(u32 format) {
  return format > 1 ? 2 : 3;
}

}  // namespace

extern "C" void aptInitCaptureInfo(u32* ns_capinfo) {
  GSPGPU_CaptureInfo capture = {};
  GSPGPU_ImportDisplayCaptureInfo(&capture);
  const GSPGPU_CaptureInfoEntry& upper = capture.screencapture[0];
  const GSPGPU_CaptureInfoEntry& lower = capture.screencapture[1];

  if (upper.framebuf0_vaddr != upper.framebuf1_vaddr) ns_capinfo[1] = 1;
  const u32 upperFormat = upper.format & 7, lowerFormat = lower.format & 7;
  ns_capinfo[2] = lowerFormat > 1 ? kLowerImage2 : kLowerImage3;
  ns_capinfo[3] = ns_capinfo[2];
  if (ns_capinfo[1] != 0) ns_capinfo[3] += kUpperImagePixels * bytesPerPixel(upperFormat);
  ns_capinfo[4] = upperFormat;
  ns_capinfo[7] = lowerFormat;
  ns_capinfo[0] = ns_capinfo[3] + (upperFormat > 1 ? kUpperBlock2 : kUpperBlock3);
}
