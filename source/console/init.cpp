// Putting a console on a screen: the console's only use of the framebuffer manager and the
// GPU service, kept apart so that the rest of the console draws into any buffer.
#include <stdio.h>

#include <3ds/services/gspgpu.h>

#include "console/console_internal.h"

namespace {

bool firstConsoleInit = true;

}  // namespace

extern "C" PrintConsole* consoleInit(gfxScreen_t screen, PrintConsole* console) {
  if (firstConsoleInit) {
    devoptab_list[STD_OUT] = &dotab_stdout;
    setvbuf(__getreent()->_stdout, nullptr, _IONBF, 0);
    if (!gConsoleStderrChosen) {
      devoptab_list[STD_ERR] = &dotab_stdout;
      setvbuf(__getreent()->_stderr, nullptr, _IONBF, 0);
    }
    firstConsoleInit = false;
  }
  if (console != nullptr) currentConsole = console;
  PrintConsole& con = *currentConsole;
  con = defaultConsole;
  con.consoleInitialised = true;

  // A single-buffered screen shows the buffer drawn into, so characters appear without a swap.
  gfxSetScreenFormat(screen, GSP_RGB565_OES);
  gfxSetDoubleBuffering(screen, false);
  gfxSwapBuffersGpu();
  gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  // The buffer's column length and number of columns, in pixels.
  u16 columnPixels = 0, columns = 0;
  con.frameBuffer =
      reinterpret_cast<u16*>(gfxGetFramebuffer(screen, GFX_LEFT, &columnPixels, &columns));
  consoleRecordScreen(screen, con.frameBuffer, {columns / 8, columnPixels / 8});
  if (screen == GFX_TOP) {
    con.consoleWidth = 50;
    con.windowWidth = 50;
  }
  gConsoleFlush = gfxFlushBuffers;
  consoleResetParser();
  consoleCls('2');
  return &con;
}
