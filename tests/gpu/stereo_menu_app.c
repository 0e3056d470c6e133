/* A menu on the upper screen in stereoscopic mode, written as a developer of the console
 * writes one: a console for each eye (the right eye's drawn into the right-eye buffer), each
 * redrawn with consoleClear when the selection moves, in a gspWaitForVBlank loop. The lower
 * screen shows the chosen colour: a memory fill of its framebuffer, then a display transfer of
 * a tiled RGBA8 picture (8x8 tiles of two colours, as a GPU render target holds it) into the
 * middle of it. Standard error goes to the kernel's debug output. START ends it. */
#include <stdio.h>
#include <string.h>

#include <3ds.h>

enum { kColours = 3, kPictureWidth = 240, kPictureColumns = 64 };

static const char* const kNames[kColours] = {"red", "green", "blue"};
/* The fill values: a 24-bit fill writes the value's low byte first, and a BGR8 pixel holds
 * blue first, so red is the high byte. */
static const u32 kFill[kColours] = {0xC00000, 0x00C000, 0x0000C0};

static PrintConsole leftEye, rightEye;

static void drawMenu(PrintConsole* eye, const char* title, int selected) {
  consoleSetWindow(eye, 0, 0, 50, 20);
  consoleSelect(eye);
  consoleClear();
  printf("%s\n\n", title);
  for (int i = 0; i < kColours; i++) printf("%s %s\n", i == selected ? ">" : " ", kNames[i]);
}

static void drawMenus(int selected) {
  drawMenu(&leftEye, "left eye: pick a colour", selected);
  drawMenu(&rightEye, "right eye: pick a colour", selected);
  /* The status line below the menu, on the left eye only. */
  consoleSetWindow(&leftEye, 0, 20, 50, 10);
  consoleSelect(&leftEye);
  consoleClear();
}

static void fillPicture(u32* picture) {
  /* Tile by tile: the tile's 64 pixels are contiguous, so a tile is one colour. */
  for (int tile = 0; tile < kPictureWidth / 8 * kPictureColumns / 8; tile++) {
    for (int i = 0; i < 64; i++) picture[tile * 64 + i] = tile % 2 ? 0xFFFFFFFF : 0x000000FF;
  }
}

static void showColour(int selected, u32* picture) {
  u8* fb = gfxGetFramebuffer(GFX_BOTTOM, GFX_LEFT, NULL, NULL);
  u32* start = (u32*)fb;
  u32* end = (u32*)(fb + 320 * 240 * 3);
  Result fill = GX_MemoryFill(start, kFill[selected], end, GX_FILL_TRIGGER | GX_FILL_24BIT_DEPTH,
                              NULL, 0, NULL, 0);
  gspWaitForPSC0();
  Result transfer = GX_DisplayTransfer(
      picture, GX_BUFFER_DIM(kPictureWidth, kPictureColumns), (u32*)(fb + 128 * 240 * 3),
      GX_BUFFER_DIM(kPictureWidth, kPictureColumns),
      GX_TRANSFER_IN_FORMAT(GX_TRANSFER_FMT_RGBA8) | GX_TRANSFER_OUT_FORMAT(GX_TRANSFER_FMT_RGB8));
  gspWaitForPPF();
  /* A transfer to no format, refused: the result shows on the screen. */
  Result refused = GX_DisplayTransfer(picture, GX_BUFFER_DIM(8, 8), picture + 64,
                                      GX_BUFFER_DIM(8, 8), GX_TRANSFER_OUT_FORMAT(6));
  char line[64];
  snprintf(line, sizeof line, "fill %08x transfer %08x refused %08x", (unsigned)fill,
           (unsigned)transfer, (unsigned)refused);
  fputs(line, stderr);
  printf("%s: fill %08x, transfer %08x\n", kNames[selected], (unsigned)fill, (unsigned)transfer);
  gfxFlushBuffers();
  gfxSwapBuffers();
}

int main(void) {
  gfxInitDefault();
  consoleInit(GFX_TOP, &leftEye);
  consoleDebugInit(debugDevice_SVC);
  gfxSet3D(true);
  /* The right eye's console: the defaults, drawn into the right-eye buffer. */
  rightEye = *consoleGetDefault();
  rightEye.frameBuffer = (u16*)gfxGetFramebuffer(GFX_TOP, GFX_RIGHT, NULL, NULL);
  rightEye.consoleWidth = rightEye.windowWidth = 50;
  gfxScreenSwapBuffers(GFX_TOP, true);

  u32* picture = (u32*)linearAlloc(kPictureWidth * kPictureColumns * 4);
  fillPicture(picture);
  int selected = 0;
  drawMenus(selected);
  showColour(selected, picture);
  while (aptMainLoop()) {
    gspWaitForVBlank();
    hidScanInput();
    u32 down = hidKeysDown();
    if (down & KEY_START) break;
    if (down & (KEY_DOWN | KEY_UP)) {
      selected = (selected + (down & KEY_DOWN ? 1 : kColours - 1)) % kColours;
      drawMenus(selected);
      showColour(selected, picture);
    }
  }
  linearFree(picture);
  gfxExit();
  return 0;
}
