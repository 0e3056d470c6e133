// SDL and Xlib, opened when the first window opens instead of with the program. Linked in, they
// and the 46 libraries they bring (sound, Wayland, D-Bus and more) cost every run about 12 ms
// of start-up, and only a run with --window uses them; a program that never opens a window
// does not need them installed either.
//
// Each user of the libraries keeps a table of the functions it calls, named and typed as the
// libraries' headers declare them, and fills it through loadWindowFunction:
//
//   #define FUNCTIONS(X) X(SDL_Init) X(SDL_Quit)
//   struct Sdl {
//     FUNCTIONS(QUILL_WINDOW_FUNCTION_MEMBER)
//     bool load(std::string& error) { return FUNCTIONS(QUILL_WINDOW_FUNCTION_LOAD) true; }
//   };
#pragma once

#include <string>

namespace quill::sim {

// The address of the function `name` of SDL or Xlib, opening them on the first call; null, with
// `error` saying why, when they are not installed or lack it.
void* windowFunction(const char* name, std::string& error);

template <typename Function>
bool loadWindowFunction(Function& function, const char* name, std::string& error) {
  function = reinterpret_cast<Function>(windowFunction(name, error));
  return function != nullptr;
}

}  // namespace quill::sim

#define QUILL_WINDOW_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
#define QUILL_WINDOW_FUNCTION_LOAD(name) ::quill::sim::loadWindowFunction(name, #name, error)&&
