// GPU tests run in a simulated process with the run's devices at hand: a client of the GPU
// service set up as the framebuffer manager sets one up, and the service and hardware it
// talks to.
#pragma once

#include <3ds/types.h>

#include <cstdint>
#include <functional>

#include "sim/hw/hardware.h"
#include "sim/loader/run.h"
#include "sim/services/gsp_gpu.h"

namespace gsptest {

// Runs `body` as the app's main (as ipctest::runApp does) between srvInit and srvExit, with
// the devices reachable.
void runApp(quill::sim::RunOptions options, const std::function<void()>& body);

// Inside the app: the run's devices and the GPU service.
quill::sim::Hardware& hardware();
quill::sim::GspGpuService& service();
// The session the runtime's gspGpuHandle names, as the service sees it.
const quill::sim::KSession& session();

// A registered client: session open, right held, relay event registered, block mapped.
struct Client {
  Handle event = 0;
  Handle block = 0;
  u8 index = 0;
  vu8* shared = nullptr;

  vu8* queue() const { return shared + 0x40 * index; }
  // The framebuffer-info block of screen 0 (upper) or 1 (lower).
  vu8* info(int screen) const { return shared + 0x200 + 0x80 * index + 0x40 * screen; }
};
Client connect();
void disconnect(Client& client);

// Sleeps until `frames` more vertical blanks have passed.
void waitFrames(uint64_t frames);

// The header word of a relay queue.
uint32_t header(vu8* queue);

}  // namespace gsptest
