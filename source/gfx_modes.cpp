// The framebuffer manager's modes of the upper screen: stereoscopic (both eyes' images handed
// to the GPU service) and wide (one image of 800 columns), and the formats as they are now.
// A mode takes effect from the next swap, as a format does.
#include <3ds/gfx.h>

#include "gfx_state.h"

using namespace gfx;

namespace {

// Takes the upper screen's left-eye buffers again with room for 800 columns, once: a wide
// image does not fit the 400-column buffers gfxInit took. Both new buffers or neither.
bool widenTopLeft() {
  if (topLeftWide) return true;
  const u32 size = 2 * kTopPixels * __get_bytes_per_pixel(topFormat);
  u8* wide[2] = {static_cast<u8*>(screenAlloc(size)), static_cast<u8*>(screenAlloc(size))};
  if (wide[0] == nullptr || wide[1] == nullptr) {
    if (wide[0] != nullptr) screenFree(wide[0]);
    if (wide[1] != nullptr) screenFree(wide[1]);
    return false;
  }
  for (int i = 0; i < 2; i++) {
    screenFree(gfxTopLeftFramebuffers[i]);
    gfxTopLeftFramebuffers[i] = wide[i];
  }
  topLeftWide = true;
  return true;
}

}  // namespace

extern "C" {

void gfxSet3D(bool enable) {
  enable3d = enable;
  if (enable) enableWide = false;
}

bool gfxIs3D(void) {
  return enable3d;
}

void gfxSetWide(bool enable) {
  if (enable && !(initialised() && widenTopLeft())) return;
  enableWide = enable;
  if (enable) enable3d = false;
}

bool gfxIsWide(void) {
  return enableWide;
}

GSPGPU_FramebufferFormats gfxGetScreenFormat(gfxScreen_t screen) {
  return screen == GFX_TOP ? topFormat : botFormat;
}

}  // extern "C"
