// The framebuffer manager's state, shared by its two files (gfx.cpp starts and stops it,
// gfx_frame.cpp draws, flushes and swaps). Not a public header.
#pragma once

#include <3ds/gfx.h>

namespace gfx {

constexpr u32 kTopPixels = 400 * 240;
constexpr u32 kBottomPixels = 320 * 240;

// Current pixel format of each screen; they outlive gfxExit.
extern GSPGPU_FramebufferFormats topFormat;
extern GSPGPU_FramebufferFormats botFormat;
// 1 = double-buffered, 0 = single-buffered, per screen; they outlive gfxExit and gfxInit.
extern s32 doubleBuf[2];
// The buffer each screen last handed to the GPU service for showing.
extern u8 currentBuffer[2];
// Stereoscopic output of the upper screen: nothing turns it on.
extern bool enable3d;
// The release function matching the allocator gfxInit chose; null while not initialised.
extern void (*screenFree)(void*);

inline bool initialised() {
  return screenFree != nullptr;
}

}  // namespace gfx
