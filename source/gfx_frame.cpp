// The framebuffer manager, frame by frame: the buffer to draw into, formats and double
// buffering, the cache write-back, and the swaps that hand each screen's description to the
// GPU service (by command, or through the framebuffer-info blocks of its shared memory; the
// block layout is in gfx.h).
#include <3ds/gfx.h>

#include "gfx_state.h"

using namespace gfx;

namespace {

GSPGPU_FramebufferInfo* const framebufferInfoSt[2] = {&topFramebufferInfo, &bottomFramebufferInfo};

// The upper screen, or the lower one for any other value, as in the format's setter: no screen
// value reaches past the per-screen arrays.
int indexOf(gfxScreen_t screen) {
  return screen == GFX_TOP ? 0 : 1;
}

// The buffer index drawn into: the one shown on a single-buffered screen, the other one on a
// double-buffered screen.
u8 drawIndex(int screen) {
  return currentBuffer[screen] ^ static_cast<u8>(doubleBuf[screen]);
}

u32 bytesPerPixel(GSPGPU_FramebufferFormats format) {
  return __get_bytes_per_pixel(format);
}

// The mode bits of the upper screen's format word: 0x20 both eyes' images, 0x40 one image of
// 400 columns, neither one image of 800 columns.
u32 topModeBits() {
  if (enable3d) return 0x20;
  return enableWide ? 0 : 0x40;
}

// Fills the description of `screen` for buffer `id`; on the upper screen in stereoscopic mode,
// `stereo` false names the left eye's image for both eyes.
void describe(gfxScreen_t screen, u8 id, bool stereo) {
  GSPGPU_FramebufferInfo& info = *framebufferInfoSt[indexOf(screen)];
  info.active_framebuf = id;
  info.framebuf_dispselect = id;
  info.unk = 0;
  if (screen == GFX_TOP) {
    info.framebuf0_vaddr = reinterpret_cast<uintptr_t>(gfxTopLeftFramebuffers[id]);
    info.framebuf1_vaddr = reinterpret_cast<uintptr_t>(
        enable3d && stereo ? gfxTopRightFramebuffers[id] : gfxTopLeftFramebuffers[id]);
    info.framebuf_widthbytesize = 240 * bytesPerPixel(topFormat);
    info.format = static_cast<u32>(topFormat) | 0x100 | topModeBits();
  } else {
    info.framebuf0_vaddr = reinterpret_cast<uintptr_t>(gfxBottomFramebuffers[id]);
    info.framebuf1_vaddr = 0;
    info.framebuf_widthbytesize = 240 * bytesPerPixel(botFormat);
    info.format = static_cast<u32>(botFormat);
  }
}

void configScreen(gfxScreen_t scr, bool immediate, bool stereo) {
  if (!initialised()) return;
  const int s = indexOf(scr);
  currentBuffer[s] ^= static_cast<u8>(doubleBuf[s]);
  describe(scr, currentBuffer[s], stereo);
  if (immediate) {
    GSPGPU_SetBufferSwap(s, framebufferInfoSt[s]);
  } else {
    gfxWriteFramebufferInfo(scr);
  }
}

}  // namespace

extern "C" {

u8* gfxGetFramebuffer(gfxScreen_t screen, gfx3dSide_t side, u16* width, u16* height) {
  if (width != nullptr) *width = 240;
  if (screen == GFX_TOP) {
    if (height != nullptr) *height = static_cast<u16>(topColumns());
    if (!initialised()) return nullptr;
    const u8 i = drawIndex(0);
    return side != GFX_LEFT && enable3d ? gfxTopRightFramebuffers[i] : gfxTopLeftFramebuffers[i];
  }
  if (height != nullptr) *height = 320;
  if (!initialised()) return nullptr;
  return gfxBottomFramebuffers[drawIndex(1)];
}

void gfxSetScreenFormat(gfxScreen_t screen, GSPGPU_FramebufferFormats format) {
  if (screen == GFX_TOP) {
    topFormat = format;
  } else {
    botFormat = format;
  }
}

void gfxSetDoubleBuffering(gfxScreen_t screen, bool doubleBuffering) {
  doubleBuf[indexOf(screen)] = doubleBuffering ? 1 : 0;
}

void gfxFlushBuffers(void) {
  if (!initialised()) return;
  const u32 topSize = 240 * topColumns() * bytesPerPixel(topFormat);
  GSPGPU_FlushDataCache(gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr), topSize);
  if (enable3d) {
    GSPGPU_FlushDataCache(gfxGetFramebuffer(GFX_TOP, GFX_RIGHT, nullptr, nullptr), topSize);
  }
  GSPGPU_FlushDataCache(gfxGetFramebuffer(GFX_BOTTOM, GFX_LEFT, nullptr, nullptr),
                        kBottomPixels * bytesPerPixel(botFormat));
}

void gfxSetFramebufferInfo(gfxScreen_t screen, u8 id) {
  describe(screen, id, true);
}

// The service reads the block on its own; the writes go index, slot, then flag. The index byte
// lies in memory the service writes too, so only its low bit picks the slot.
void gfxWriteFramebufferInfo(gfxScreen_t screen) {
  if (!initialised()) return;
  const int s = indexOf(screen);
  volatile u8* block = gfxSharedMemory + 0x200 + gfxThreadID * 0x80 + s * 0x40;
  const u8 index = (block[0] ^ static_cast<u8>(doubleBuf[s])) & 1;
  block[0] = index;
  volatile u32* slot = reinterpret_cast<volatile u32*>(block + 0x04 + index * 0x1C);
  const u32* words = reinterpret_cast<const u32*>(framebufferInfoSt[s]);
  for (unsigned i = 0; i < sizeof(GSPGPU_FramebufferInfo) / sizeof(u32); i++) slot[i] = words[i];
  block[1] = 1;
}

void gfxConfigScreen(gfxScreen_t scr, bool immediate) {
  configScreen(scr, immediate, true);
}

void gfxScreenSwapBuffers(gfxScreen_t scr, bool hasStereo) {
  configScreen(scr, false, hasStereo);
}

void gfxSwapBuffers(void) {
  gfxConfigScreen(GFX_TOP, true);
  gfxConfigScreen(GFX_BOTTOM, true);
}

void gfxSwapBuffersGpu(void) {
  gfxConfigScreen(GFX_TOP, false);
  gfxConfigScreen(GFX_BOTTOM, false);
}

}  // extern "C"
