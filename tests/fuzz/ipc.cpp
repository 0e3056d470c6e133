// Feeds arbitrary command buffers to every registered service through the simulated kernel:
// whatever the words say, the kernel and the services must answer with results, never crash,
// and never touch memory outside the process or write where the process may only read.
//
// Besides the system services there is the kernel tests' echo service, whose replies carry
// handles and static buffers and which writes into lent buffers, so the kernel's writes into
// the process are reached too. Every input goes to every service. Buffer addresses are aimed:
// random words would almost never land on the memory that matters, so each address word
// picks a target by its low 3 bits and an offset in it by the rest:
//
//   0 the word as written      1 a writable buffer        2 read-only data of the image
//   3 a heap page committed    4 the image's relocated    5 reserved, inaccessible memory
//     read-only                  constants (read-only)    6 configuration memory (read-only)
//   7 the word as written
//
// Input: bytes 0-3 are the static-buffer receive descriptor at +0x180, bytes 4-7 the word that
// aims its address, the rest fills the command buffer word by word. The seeds in seeds/ipc/
// are one well-formed request per kind of word, so the fuzzer starts from requests that get
// past the services' shape checks.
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
#include "tests/kernel/echo_service.h"
#include "tests/kernel/harness.h"

extern "C" void (*__init_array_start[])();
// The host image's bounds: its writable data holds the simulator's own globals too.
extern "C" char __executable_start[];
extern "C" char end[];

namespace {

using quill::sim::Kernel;
using namespace quill::test;

constexpr uint32_t kCommandWords = 64;
constexpr uint32_t kReadOnlyHeap = 0x08000000;
// A writable target with no process memory beside it: a buffer that runs past its end is
// refused, where one in the image would run into the simulator's own globals.
constexpr uint32_t kWritableHeap = 0x08100000;
constexpr uint32_t kReserved = 0x0A000000;  // in the heap range, never committed here

std::vector<std::string> gServices;
std::vector<uint8_t> gInput;
std::binary_semaphore gWork{0};
std::binary_semaphore gDone{0};
const uint8_t kReadOnly[0x4000] = {1};

uint32_t at(uintptr_t base, uint32_t size, uint32_t offset) {
  return static_cast<uint32_t>(base + offset % size);
}

// A switch, not a table: each target is a branch of its own, so the fuzzer keeps inputs that
// reach each one.
uint32_t aim(uint32_t word) {
  const uint32_t offset = word >> 3;
  switch (word & 7) {
    case 1:
      return at(kWritableHeap, 0x4000, offset);
    case 2:
      return at(reinterpret_cast<uintptr_t>(kReadOnly), sizeof kReadOnly, offset);
    case 3:
      return at(kReadOnlyHeap, 0x4000, offset);
    case 4:
      return at(reinterpret_cast<uintptr_t>(__init_array_start), 0x40, offset);
    case 5:
      return at(kReserved, 0x10000, offset);
    case 6:
      return at(0x1FF80000, 0x1000, offset);
    default:
      // On the host the whole image is process memory, the simulator's globals among them: a
      // write the process aims there is the process's own business (it could as well store to
      // them directly), so the target keeps its raw words out of the image.
      if (word >= reinterpret_cast<uintptr_t>(__executable_start) &&
          word < reinterpret_cast<uintptr_t>(end))
        return at(kWritableHeap, 0x4000, offset);
      return word;
  }
}

// Calls each(descriptor, index) for every payload word (handle, process id, buffer address) of
// the translate words the header announces, reading the descriptors as the kernel does.
template <typename F>
void forTranslateWords(const uint32_t* cmd, F each) {
  const uint32_t header = cmd[0];
  uint32_t i = 1 + ((header >> 6) & 0x3F);
  const uint32_t end = std::min(i + (header & 0x3F), kCommandWords);
  while (i < end) {
    const uint32_t desc = cmd[i++];
    if ((desc & 0xF) == 0x0) {
      const uint32_t count = desc == 0x20 ? 1 : (desc >> 26) + 1;
      for (uint32_t k = 0; k < count && i < end; ++k, ++i) each(desc, i);
    } else if ((desc & 0xF) == 0x2 || (desc & 0x9) == 0x8) {
      if (i < end) each(desc, i++);
    } else {
      return;
    }
  }
}

// Opens a registered session to every service, through the service manager as a client would,
// and one to the echo service through its port (its name is longer than the manager takes).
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
  uint32_t echo = 0;
  if (connectToPort("test:echo", echo) == 0) sessions.push_back(echo);
  return sessions;
}

void guestMain(void*) {
  svc(0x01, {3, kReadOnlyHeap, 0, 0x4000, 1});  // MEMOP_ALLOC, MEMPERM_READ
  svc(0x01, {3, kWritableHeap, 0, 0x4000, 3});  // MEMOP_ALLOC, MEMPERM_READWRITE
  for (;;) {
    gWork.acquire();
    const std::vector<uint32_t> sessions = openSessions();
    const uint8_t* data = gInput.data();
    const size_t size = gInput.size();
    uint32_t receive[2] = {};
    std::memcpy(receive, data, std::min<size_t>(8, size));
    uint32_t request[kCommandWords] = {};
    if (size > 8) std::memcpy(request, data + 8, std::min<size_t>(size - 8, sizeof request));
    forTranslateWords(request, [&request](uint32_t desc, uint32_t i) {
      if ((desc & 0xF) != 0) request[i] = aim(request[i]);
    });
    // The same request to every service: the fuzzer need not find the service too.
    for (uint32_t session : sessions) {
      uint32_t* statics = commandBuffer() + 0x40;
      statics[0] = receive[0];
      statics[1] = aim(receive[1]);
      uint32_t* cmd = commandBuffer();
      std::memcpy(cmd, request, sizeof request);
      if (sendRequest(session) != 0) continue;
      // The handles a reply hands out are the client's to close.
      forTranslateWords(cmd, [cmd](uint32_t desc, uint32_t i) {
        if ((desc & 0xF) == 0 && desc != 0x20) closeHandle(cmd[i]);
      });
    }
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
  // The devices stay still (no vertical blank): the target decodes requests, nothing paces it.
  quill::sim::registerServices(*kernel, {}, *new quill::sim::Hardware(*kernel));
  auto echo = std::make_shared<EchoService>();
  kernel->registerService(echo);
  kernel->registerPort("test:echo", echo);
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
