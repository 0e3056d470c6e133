// The console's devices for one run: the vertical blank, the display it paces, the buttons
// and touch screen, and the system's state its services report. The services that drive them,
// and the front end that watches them, get them from here.
#pragma once

#include "sim/hw/close_request.h"
#include "sim/hw/display.h"
#include "sim/hw/input.h"
#include "sim/hw/system_status.h"
#include "sim/hw/vblank.h"

namespace quill::sim {

class AppletManager;
class Kernel;
class KeyboardApplet;

struct Hardware {
  // The display latches at every vertical blank; start() sets the beat going.
  explicit Hardware(Kernel& kernel)
      : kernel(kernel), vblank(kernel), display(kernel), status(kernel) {
    vblank.onVBlank(VBlank::Stage::Display, [this](uint64_t) { display.latch(); });
  }
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  void start() { vblank.start(); }

  // What the devices run on; the front end's timeline ends the run through it.
  Kernel& kernel;
  VBlank vblank;
  Display display;
  InputDevice input;
  // The battery, the sliders, the network and the user's settings.
  SystemStatus status;
  // The system's request that the app close (the applet manager delivers it).
  CloseRequest closeRequest;
  // The HOME and power buttons, the lid and the HOME menu: they act through the applet
  // manager, set up with the services.
  AppletManager* applets = nullptr;
  // The software keyboard stand-in, which the script and the window answer.
  KeyboardApplet* keyboard = nullptr;
};

}  // namespace quill::sim
