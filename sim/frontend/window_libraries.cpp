#include "sim/frontend/window_libraries.h"

#include <dlfcn.h>

namespace quill::sim {

namespace {

struct Library {
  void* handle = nullptr;
  std::string error;  // why it could not be opened

  explicit Library(const char* soname) {
    // Kept open for good: SDL leaves threads and handlers of its own behind.
    handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
  }
  void* find(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }
};

}  // namespace

void* windowFunction(const char* name, std::string& error) {
  static const Library sdl("libSDL2-2.0.so.0");
  static const Library xlib("libX11.so.6");
  if (void* function = sdl.find(name)) return function;
  if (void* function = xlib.find(name)) return function;
  if (!sdl.handle) {
    error = "SDL 2 could not be loaded (" + sdl.error + ")";
  } else if (!xlib.handle) {
    error = "Xlib could not be loaded (" + xlib.error + ")";
  } else {
    error = std::string("neither SDL 2 nor Xlib has the function ") + name;
  }
  return nullptr;
}

}  // namespace quill::sim
