// Feeds arbitrary command buffers to every registered service through the simulated kernel:
// whatever the words say, the kernel and the services must answer with results, never crash,
// and never touch memory outside the process.
//
// Input: byte 0 picks the service, the next 8 bytes are the static-buffer receive pair at
// +0x180 (its address always points at a buffer of the harness), the rest fills the command
// buffer word by word.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "sim/host/host_image.h"
#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "sim/services/registry.h"
#include "tests/kernel/harness.h"

namespace {

using quill::sim::Kernel;
using namespace quill::test;

std::vector<std::string> gServices;
std::vector<uint8_t> gInput;
std::binary_semaphore gWork{0};
std::binary_semaphore gDone{0};
alignas(8) uint8_t gReceive[0x4000];

// Opens a registered session to every service, through the service manager as a client would.
std::vector<uint32_t> openSessions() {
  uint32_t srv = 0;
  connectToPort("srv:", srv);
  std::vector<uint32_t> sessions{srv};
  uint32_t* cmd = commandBuffer();
  cmd[0] = 0x00010002;
  cmd[1] = 0x20;
  sendRequest(srv);
  for (const std::string& name : gServices) {
    uint32_t words[2] = {};
    std::memcpy(words, name.data(), std::min<size_t>(name.size(), 8));
    const uint32_t request[] = {0x00050100, words[0], words[1], static_cast<uint32_t>(name.size()),
                                0};
    std::memcpy(cmd, request, sizeof request);
    if (sendRequest(srv) == 0 && cmd[1] == 0) sessions.push_back(cmd[3]);
  }
  return sessions;
}

void guestMain(void*) {
  for (;;) {
    gWork.acquire();
    const std::vector<uint32_t> sessions = openSessions();
    const uint8_t* data = gInput.data();
    const size_t size = gInput.size();
    uint32_t* statics = commandBuffer() + 0x40;
    uint32_t desc = 0;
    std::memcpy(&desc, data + 1, std::min<size_t>(4, size - 1));
    statics[0] = desc;
    statics[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gReceive));
    uint32_t* cmd = commandBuffer();
    std::memset(cmd, 0, 64 * 4);
    if (size > 9) std::memcpy(cmd, data + 9, std::min<size_t>(size - 9, 64 * 4));
    sendRequest(sessions[data[0] % sessions.size()]);
    for (uint32_t s : sessions) closeHandle(s);
    gDone.release();
  }
}

Kernel* boot() {
  quill::sim::KernelConfig config;
  config.regions = {0x04000000, 0x02C00000, 0x01400000};
  config.endOnBadAddress = false;
  // Never destroyed: the guest thread waits for work outside the kernel until the end.
  auto* kernel = new Kernel(config, std::make_unique<quill::sim::HostThreadBackend>());
  quill::sim::addHostImage(kernel->process().memory.guest());
  quill::sim::registerServices(*kernel, {});
  gServices = kernel->serviceNames();
  kernel->createMainThread(reinterpret_cast<uintptr_t>(&guestMain), 0, 0x30);
  kernel->start();
  return kernel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Kernel* kernel = boot();
  (void)kernel;
  if (size == 0) return 0;
  gInput.assign(data, data + size);
  gWork.release();
  gDone.acquire();
  return 0;
}
