// The window's end by another client, seen on an X connection of our own that asks for the
// window's structure events (DestroyNotify). SDL's connection does not report it, and SDL's
// next request on the window fails; Xlib's default handler of that error would end the whole
// program with status 1. So an error about the window also means it is gone; once it is gone,
// errors are ignored, and the window thread asks the app to close, as closing the window
// does. Xlib has one error handler per program and hands it no context,
// hence the globals.
#include "sim/frontend/window_destroyed.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <string>

#include "sim/frontend/window_libraries.h"

namespace quill::sim {

namespace {

// clang-format off
#define X11_FUNCTIONS(X)                                                                         \
  X(SDL_GetWindowWMInfo) X(XOpenDisplay) X(XCloseDisplay) X(XSelectInput) X(XFlush)             \
  X(XSetErrorHandler) X(XPending) X(XNextEvent)
// clang-format on

struct Xlib {
  X11_FUNCTIONS(QUILL_WINDOW_FUNCTION_MEMBER)
  bool load(std::string& error) { return X11_FUNCTIONS(QUILL_WINDOW_FUNCTION_LOAD) true; }
};
// Loaded by the watch, which is then the only user, on the window's thread.
Xlib gX;

std::atomic<unsigned long> gXWindow{0};
std::atomic<bool> gXWindowGone{false};
XErrorHandler gPreviousXErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  // SDL's requests may hear of the end before the watch's connection does.
  if (gXWindowGone || (gXWindow != 0 && error->resourceid == gXWindow)) {
    gXWindowGone = true;
    return 0;
  }
  return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, error) : 0;
}

}  // namespace

void WindowDestroyedWatch::watch(SDL_Window* window) {
  // Without Xlib's functions the window works as before, unwatched.
  std::string error;
  if (!gX.load(error)) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!gX.SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = gX.XOpenDisplay(nullptr);
  if (!display) return;
  display_ = display;
  gXWindowGone = false;
  gXWindow = info.info.x11.window;
  gX.XSelectInput(display, info.info.x11.window, StructureNotifyMask);
  gX.XFlush(display);
  gPreviousXErrorHandler = gX.XSetErrorHandler(onXError);
}

bool WindowDestroyedWatch::destroyed() {
  auto* display = static_cast<Display*>(display_);
  while (display && !gXWindowGone && gX.XPending(display) > 0) {
    XEvent event;
    gX.XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == gXWindow) gXWindowGone = true;
  }
  return gXWindowGone;
}

void WindowDestroyedWatch::stop() {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  gX.XCloseDisplay(display);
  display_ = nullptr;
  if (!gXWindowGone) gX.XSetErrorHandler(gPreviousXErrorHandler);
  gXWindow = 0;
}

}  // namespace quill::sim
