/* Console windows that do not fit the lower screen, set straight in the console record: each is
 * cut down to the screen, and clearing, printing and scrolling in it leave the other five
 * framebuffers alone (the lower screen's second buffer lies right after the first). Each
 * window is reported as it ends up, then whether the other buffers kept their contents. */
#include <stdio.h>
#include <string.h>

#include <3ds.h>

static void say(const char* text) {
  svcOutputDebugString(text, (s32)strlen(text));
}

/* The buffers gfxInit took, RGB565 for both screens, with their sizes. */
static u8** const kBuffers[6] = {
    &gfxTopLeftFramebuffers[0], &gfxTopLeftFramebuffers[1],  &gfxBottomFramebuffers[0],
    &gfxBottomFramebuffers[1],  &gfxTopRightFramebuffers[0], &gfxTopRightFramebuffers[1],
};
static const size_t kSizes[6] = {400 * 240 * 2, 400 * 240 * 2, 320 * 240 * 2,
                                 320 * 240 * 2, 400 * 240 * 2, 400 * 240 * 2};
enum { kMarker = 0xA5 };

static int untouched(const u8* b, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (b[i] != kMarker) return 0;
  return 1;
}

int main(void) {
  gfxInit(GSP_RGB565_OES, GSP_RGB565_OES, false);
  PrintConsole bottom;
  consoleInit(GFX_BOTTOM, &bottom);
  const u8* drawn = (const u8*)bottom.frameBuffer;
  for (int i = 0; i < 6; i++)
    if (*kBuffers[i] != drawn) memset(*kBuffers[i], kMarker, kSizes[i]);

  static const struct {
    const char* name;
    int consoleWidth, x, y, width, height;
  } windows[] = {
      {"too wide", 40, 0, 0, 0x7FFFFFF0, 30},
      {"too tall", 40, 0, 0, 40, 0x7FFFFFF0},
      {"fifty columns", 50, 0, 0, 50, 30},
      {"negative origin", 40, -8, -8, 20, 10},
      {"huge origin", 40, 0x7FFFFFFF, 0x7FFFFFFF, 5, 5},
  };
  for (size_t i = 0; i < sizeof windows / sizeof windows[0]; i++) {
    bottom.consoleWidth = windows[i].consoleWidth;
    bottom.windowX = windows[i].x;
    bottom.windowY = windows[i].y;
    bottom.windowWidth = windows[i].width;
    bottom.windowHeight = windows[i].height;
    printf("\x1b[2J\x1b[44m%s ", windows[i].name);
    for (int line = 0; line < 40; line++)
      printf("%s, line %d of a long run of lines\n", windows[i].name, line);
    consoleClearLine('2');
    char report[96];
    snprintf(report, sizeof report, "%s: window %d %d %d %d", windows[i].name, bottom.windowX,
             bottom.windowY, bottom.windowWidth, bottom.windowHeight);
    say(report);
  }

  int kept = 1;
  for (int i = 0; i < 6; i++)
    if (*kBuffers[i] != drawn && !untouched(*kBuffers[i], kSizes[i])) kept = 0;
  say(kept ? "the other buffers are untouched" : "another buffer was written");
  gfxExit();
  return 0;
}
