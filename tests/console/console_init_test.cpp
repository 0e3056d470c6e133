// consoleInit against the framebuffer manager and the simulated GPU service: the console it
// sets up on each screen, the screen switched to single-buffered RGB565 and shown, and the
// console device installed in the standard output and error slots by the first call only.
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstring>
#include <string_view>

#include "tests/gpu/gsp_guest.h"

namespace {

bool allBlack(const u16* frame, int pixels) {
  for (int i = 0; i < pixels; ++i)
    if (frame[i] != 0) return false;
  return true;
}

TEST(ConsoleInit, EachScreenGetsAClearedConsoleOfItsWidth) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    // Something on the lower screen's buffers, which the clear must black out.
    for (u8* b : gfxBottomFramebuffers) memset(b, 0x5A, 320 * 240 * 2);
    PrintConsole bottom;
    PrintConsole* con = consoleInit(GFX_BOTTOM, &bottom);
    EXPECT_EQ(con, &bottom);
    EXPECT_EQ(currentConsole, &bottom);
    EXPECT_TRUE(bottom.consoleInitialised);
    EXPECT_EQ(bottom.consoleWidth, 40);
    EXPECT_EQ(bottom.windowWidth, 40);
    EXPECT_EQ(bottom.consoleHeight, 30);
    EXPECT_EQ(bottom.cursorX, 0);
    EXPECT_EQ(bottom.cursorY, 0);
    EXPECT_EQ(bottom.fg, 7);
    EXPECT_EQ(reinterpret_cast<u8*>(bottom.frameBuffer),
              gfxGetFramebuffer(GFX_BOTTOM, GFX_LEFT, nullptr, nullptr));
    EXPECT_TRUE(allBlack(bottom.frameBuffer, 320 * 240));
    // Single-buffered RGB565, handed to the service: the buffer drawn into is the one shown.
    EXPECT_EQ(bottomFramebufferInfo.format & 7, u32{GSP_RGB565_OES});
    EXPECT_EQ(bottomFramebufferInfo.framebuf0_vaddr,
              static_cast<u32>(reinterpret_cast<uintptr_t>(bottom.frameBuffer)));
    EXPECT_EQ(devoptab_list[STD_OUT], &dotab_stdout);
    EXPECT_EQ(devoptab_list[STD_ERR], &dotab_stdout);
    EXPECT_EQ(devoptab_list[STD_IN]->name, std::string_view("null"));
    // The console knows its screen: 50 columns asked of the lower one give its 40.
    bottom.consoleWidth = bottom.windowWidth = 50;
    printf("\x1b[2J");
    EXPECT_EQ(bottom.windowWidth, 40);

    // A later call resets the current record for the upper screen and installs nothing.
    devoptab_list[STD_ERR] = &dotab_null;
    printf("\x1b[31mx");
    EXPECT_EQ(consoleInit(GFX_TOP, nullptr), &bottom);
    EXPECT_EQ(bottom.consoleWidth, 50);
    EXPECT_EQ(bottom.windowWidth, 50);
    EXPECT_EQ(bottom.fg, 7);
    EXPECT_EQ(reinterpret_cast<u8*>(bottom.frameBuffer),
              gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr));
    EXPECT_TRUE(allBlack(bottom.frameBuffer, 400 * 240));
    EXPECT_EQ(topFramebufferInfo.framebuf_widthbytesize, 480u);
    EXPECT_EQ(devoptab_list[STD_ERR], &dotab_null);
    gfxExit();
  });
}

TEST(ConsoleSelect, WhatIsPrintedGoesToTheSelectedConsole) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    PrintConsole top, bottom;
    consoleInit(GFX_TOP, &top);
    consoleInit(GFX_BOTTOM, &bottom);
    EXPECT_EQ(consoleSelect(&top), &bottom);
    printf("ab");
    EXPECT_EQ(consoleSelect(&bottom), &top);
    printf("c");
    EXPECT_EQ(top.cursorX, 2);
    EXPECT_EQ(bottom.cursorX, 1);
    EXPECT_EQ(consoleSelect(nullptr), &bottom) << "null keeps the current console";
    EXPECT_EQ(currentConsole, &bottom);
    gfxExit();
  });
}

}  // namespace
