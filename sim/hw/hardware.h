// The console's devices for one run: the vertical blank and the display it paces. The
// services that drive them, and the front end that watches them, get them from here.
#pragma once

#include "sim/hw/close_request.h"
#include "sim/hw/display.h"
#include "sim/hw/vblank.h"

namespace quill::sim {

class Kernel;

struct Hardware {
  // The display latches at every vertical blank; start() sets the beat going.
  explicit Hardware(Kernel& kernel) : kernel(kernel), vblank(kernel), display(kernel) {
    vblank.onVBlank(VBlank::Stage::Display, [this](uint64_t) { display.latch(); });
  }
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  void start() { vblank.start(); }

  // What the devices run on; the front end's timeline ends the run through it.
  Kernel& kernel;
  VBlank vblank;
  Display display;
  // The system's request that the app close (the applet manager delivers it).
  CloseRequest closeRequest;
};

}  // namespace quill::sim
