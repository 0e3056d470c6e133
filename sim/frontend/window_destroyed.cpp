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

namespace quill::sim {

namespace {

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
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  display_ = display;
  gXWindowGone = false;
  gXWindow = info.info.x11.window;
  XSelectInput(display, info.info.x11.window, StructureNotifyMask);
  XFlush(display);
  gPreviousXErrorHandler = XSetErrorHandler(onXError);
}

bool WindowDestroyedWatch::destroyed() {
  auto* display = static_cast<Display*>(display_);
  while (display && !gXWindowGone && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == gXWindow) gXWindowGone = true;
  }
  return gXWindowGone;
}

void WindowDestroyedWatch::stop() {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  XCloseDisplay(display);
  display_ = nullptr;
  if (!gXWindowGone) XSetErrorHandler(gPreviousXErrorHandler);
  gXWindow = 0;
}

}  // namespace quill::sim
