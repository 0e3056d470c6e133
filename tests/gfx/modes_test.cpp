// The upper screen's modes: stereoscopic (the right eye's buffers handed out and described)
// and wide (800 columns), a one-eye frame in stereoscopic mode, and what the display shows
// each eye of them.
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstring>
#include <vector>

#include "tests/gpu/gsp_guest.h"

namespace {

using quill::sim::Eye;
using quill::sim::Screen;

u32 addressOf(const void* p) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// Paints column 0 of a BGR8 image, whole, in one colour.
void paintFirstColumn(u8* buffer, u8 b, u8 g, u8 r) {
  for (int y = 0; y < 240; y++) {
    buffer[y * 3] = b;
    buffer[y * 3 + 1] = g;
    buffer[y * 3 + 2] = r;
  }
}

// The top-left pixel of the upper screen as eye `eye` sees it, as R, G, B.
std::vector<u8> topLeftAs(Eye eye) {
  auto& display = gsptest::hardware().display;
  display.showEye(eye);
  gsptest::waitFrames(1);
  const std::vector<u8> rgb = display.render(Screen::Top);
  display.showEye(Eye::Left);
  return {rgb[0], rgb[1], rgb[2]};
}

TEST(GfxModes, StereoscopicModeHandsOutAndDescribesTheRightEye) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    EXPECT_FALSE(gfxIs3D());
    gfxSet3D(true);
    EXPECT_TRUE(gfxIs3D());
    u8* left = gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr);
    u8* right = gfxGetFramebuffer(GFX_TOP, GFX_RIGHT, nullptr, nullptr);
    EXPECT_EQ(left, gfxTopLeftFramebuffers[1]);
    EXPECT_EQ(right, gfxTopRightFramebuffers[1]);
    paintFirstColumn(left, 0, 0, 0xFF);
    paintFirstColumn(right, 0xFF, 0, 0);
    gfxFlushBuffers();
    gfxSwapBuffersGpu();
    // Both eyes' images, the stereoscopic bit in place of the two-dimensional one.
    EXPECT_EQ(topFramebufferInfo.framebuf0_vaddr, addressOf(left));
    EXPECT_EQ(topFramebufferInfo.framebuf1_vaddr, addressOf(right));
    EXPECT_EQ(topFramebufferInfo.format, 0x120u | GSP_BGR8_OES);
    EXPECT_EQ(topLeftAs(Eye::Left), (std::vector<u8>{0xFF, 0, 0}));
    EXPECT_EQ(topLeftAs(Eye::Right), (std::vector<u8>{0, 0, 0xFF}));

    // A frame drawn for one eye only: both eyes see the left image.
    gfxScreenSwapBuffers(GFX_TOP, false);
    EXPECT_EQ(topFramebufferInfo.framebuf1_vaddr, topFramebufferInfo.framebuf0_vaddr);
    EXPECT_EQ(topFramebufferInfo.format, 0x120u | GSP_BGR8_OES);

    // Off again: one image, and the right eye draws into the left one.
    gfxSet3D(false);
    gfxSwapBuffersGpu();
    EXPECT_EQ(topFramebufferInfo.format, 0x140u | GSP_BGR8_OES);
    EXPECT_EQ(topFramebufferInfo.framebuf1_vaddr, topFramebufferInfo.framebuf0_vaddr);
    EXPECT_EQ(gfxGetFramebuffer(GFX_TOP, GFX_RIGHT, nullptr, nullptr),
              gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr));
    gfxExit();
  });
}

TEST(GfxModes, WideModeHasEightHundredColumnsEachEyeSeeingEveryOther) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    gfxSet3D(true);
    gfxSetWide(true);
    EXPECT_TRUE(gfxIsWide());
    EXPECT_FALSE(gfxIs3D()) << "wide mode leaves stereoscopic mode";
    u16 height = 0;
    u8* image = gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, &height);
    EXPECT_EQ(height, 800);
    // The last column is in the buffer: the buffers were taken again at twice the size.
    std::memset(image, 0, 800 * 240 * 3);
    paintFirstColumn(image, 0, 0, 0xFF);        // column 0: the left eye's first
    paintFirstColumn(image + 720, 0, 0xFF, 0);  // column 1: the right eye's first
    paintFirstColumn(image + 799 * 720, 1, 2, 3);
    gfxFlushBuffers();
    gfxSwapBuffersGpu();
    EXPECT_EQ(topFramebufferInfo.format, 0x100u | GSP_BGR8_OES) << "neither mode bit";
    EXPECT_EQ(topLeftAs(Eye::Left), (std::vector<u8>{0xFF, 0, 0}));
    EXPECT_EQ(topLeftAs(Eye::Right), (std::vector<u8>{0, 0xFF, 0}));

    gfxSetWide(false);
    gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, &height);
    EXPECT_EQ(height, 400);
    gfxSwapBuffersGpu();
    EXPECT_EQ(topFramebufferInfo.format, 0x140u | GSP_BGR8_OES);
    EXPECT_EQ(gfxGetScreenFormat(GFX_TOP), GSP_BGR8_OES);
    gfxSetScreenFormat(GFX_BOTTOM, GSP_RGB565_OES);
    EXPECT_EQ(gfxGetScreenFormat(GFX_BOTTOM), GSP_RGB565_OES);
    gfxExit();
    // Without the manager running there are no buffers to widen.
    gfxSetWide(true);
    EXPECT_FALSE(gfxIsWide());
  });
}

}  // namespace
