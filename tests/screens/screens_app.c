/* Draws known pixels on both screens in one format and shows them; the screens test checks
 * the screenshots. Arguments: FORMAT (0-4) and "double" or "single".
 *
 * Picture 0 is drawn and shown, and held for 20 frames. On a double-buffered screen the
 * buffer drawn next is then filled white without being shown, which must not reach the
 * screens. Picture 1 is then drawn and shown, held for 3 frames, and the app ends. */
#include <stdlib.h>
#include <string.h>

#include <3ds.h>

#include "pattern.h"

static void put(u8* fb, GSPGPU_FramebufferFormats format, int x, int y, const PatternPoint* c) {
  const unsigned bpp = __get_bytes_per_pixel(format);
  u8* p = fb + ((size_t)x * 240 + (size_t)(239 - y)) * bpp;
  unsigned word = 0;
  switch (format) {
    case GSP_RGBA8_OES:
      p[0] = 0xFF, p[1] = c->b, p[2] = c->g, p[3] = c->r;
      return;
    case GSP_BGR8_OES:
      p[0] = c->b, p[1] = c->g, p[2] = c->r;
      return;
    case GSP_RGB565_OES:
      word = (unsigned)(c->r >> 3) << 11 | (unsigned)(c->g >> 2) << 5 | (unsigned)(c->b >> 3);
      break;
    case GSP_RGB5_A1_OES:
      word =
          (unsigned)(c->r >> 3) << 11 | (unsigned)(c->g >> 3) << 6 | (unsigned)(c->b >> 3) << 1 | 1;
      break;
    case GSP_RGBA4_OES:
      word = (unsigned)(c->r >> 4) << 12 | (unsigned)(c->g >> 4) << 8 | (unsigned)(c->b >> 4) << 4 |
             0xF;
      break;
  }
  p[0] = (u8)word;
  p[1] = (u8)(word >> 8);
}

static void clear(gfxScreen_t screen, GSPGPU_FramebufferFormats format, int value) {
  const size_t columns = screen == GFX_TOP ? 400 : 320;
  memset(gfxGetFramebuffer(screen, GFX_LEFT, NULL, NULL), value,
         columns * 240 * __get_bytes_per_pixel(format));
}

static void draw(GSPGPU_FramebufferFormats format, int picture) {
  clear(GFX_TOP, format, 0);
  clear(GFX_BOTTOM, format, 0);
  for (int i = 0; i < kPatternPoints; i++) {
    const gfxScreen_t screen = kPattern[i].screen == 0 ? GFX_TOP : GFX_BOTTOM;
    put(gfxGetFramebuffer(screen, GFX_LEFT, NULL, NULL), format, kPattern[i].x, kPattern[i].y,
        patternColour(i, picture));
  }
  gfxFlushBuffers();
  gfxSwapBuffers();
}

static void waitFrames(int frames) {
  while (frames-- > 0) gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
}

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const GSPGPU_FramebufferFormats format = (GSPGPU_FramebufferFormats)atoi(argv[1]);
  const bool doubleBuffered = strcmp(argv[2], "double") == 0;
  gfxInit(format, format, false);
  gfxSetDoubleBuffering(GFX_TOP, doubleBuffered);
  gfxSetDoubleBuffering(GFX_BOTTOM, doubleBuffered);
  draw(format, 0);
  if (doubleBuffered) {
    clear(GFX_TOP, format, 0xFF);
    clear(GFX_BOTTOM, format, 0xFF);
  }
  waitFrames(20);
  draw(format, 1);
  waitFrames(3);
  gfxExit();
  return 0;
}
