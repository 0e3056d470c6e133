// Whether another client destroyed the window (`xdotool windowclose`, a window manager's
// destroy) without the close request SDL turns into SDL_QUIT. Kept apart from window.cpp
// because Xlib's header defines macros (None, Bool, Status) that clash with the simulator's
// names.
#pragma once

struct SDL_Window;

namespace quill::sim {

// On the window's thread: watch() once the window and its renderer exist, destroyed() at each
// turn of its loop, stop() after SDL_DestroyWindow and before SDL_Quit.
class WindowDestroyedWatch {
 public:
  void watch(SDL_Window* window);
  bool destroyed();
  void stop();

 private:
  void* display_ = nullptr;  // a connection of its own, which hears of the window's end
};

}  // namespace quill::sim
