// The HOME menu stand-in. While the application is suspended the HOME menu owns the screens:
// it holds the GPU right (the application gave it up before jumping here) and shows its own
// picture on both screens, so what the display shows then is the menu, not the application's
// last frame. Resuming gives both back before the application is told (parameter 0xB), so its
// AcquireRight finds the right free. Called with the kernel lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/hw/display.h"

namespace quill::sim {

class GspGpuService;
class Kernel;

class HomeMenu {
 public:
  HomeMenu(Kernel& kernel, Display& display, GspGpuService& gpu)
      : kernel_(kernel), display_(display), gpu_(gpu) {}

  void show();
  void leave();

  // The menu's picture of screen `s`, as the display renders it (8-bit RGB rows).
  static std::vector<uint8_t> picture(Screen s);

 private:
  Kernel& kernel_;
  Display& display_;
  GspGpuService& gpu_;
};

}  // namespace quill::sim
