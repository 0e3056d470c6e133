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
// Stereoscopic output of the upper screen (gfxSet3D) and its 800-column mode (gfxSetWide);
// at most one is on.
extern bool enable3d;
extern bool enableWide;
// Whether the upper screen's left-eye buffers have room for 800 columns (gfxSetWide took them
// again); they keep that size until gfxExit.
extern bool topLeftWide;
// The allocator gfxInit chose and its release function; null while not initialised.
extern void* (*screenAlloc)(size_t);
extern void (*screenFree)(void*);

// The number of columns of the upper screen's left-eye image.
inline u32 topColumns() {
  return enableWide ? 800 : 400;
}

inline bool initialised() {
  return screenFree != nullptr;
}

}  // namespace gfx
