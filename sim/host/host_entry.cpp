// The host runtime's door into the simulator: kernel calls, the local storage page, which code
// a simulated thread is running, and the addresses the runtime writes into IPC words.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "sim/host/host_threads.h"
#include "source/system/host/edge.h"

namespace quill::sim {
static_assert(sizeof(Registers) == sizeof(QuillSvcFrame), "one register frame for both sides");
}  // namespace quill::sim

using quill::sim::HostThreadBackend;
using quill::sim::Kernel;

namespace {
[[noreturn]] void notSimulated(const char* what) {
  std::fprintf(stderr, "simulator: %s from a thread the simulator did not start\n", what);
  std::abort();
}
}  // namespace

__thread int __quill_host_in_process;

extern "C" void __quill_host_svc(uint32_t number, QuillSvcFrame* frame) {
  Kernel* kernel = HostThreadBackend::currentKernel();
  if (!kernel) notSimulated("kernel call");
  auto& regs = *reinterpret_cast<quill::sim::Registers*>(frame);
  // A test harness may run guest code as the host program's as far as memory goes; the call
  // comes back to whichever it was.
  const int processCode = __quill_host_in_process;
  HostThreadBackend::enterSimulator();
  if (kernel->svc(number, regs) == quill::sim::SvcOutcome::ExitThread) {
    HostThreadBackend::leaveCurrent();
  }
  HostThreadBackend::returnToGuest();
  __quill_host_in_process = processCode;
}

extern "C" void* __quill_host_tls(void) {
  quill::sim::KThread* t = Kernel::current();
  if (!t) notSimulated("local storage page lookup");
  return reinterpret_cast<void*>(static_cast<uintptr_t>(t->tls));
}

extern "C" uint32_t __quill_host_ipc_address(const void* address, uint32_t header,
                                             const char* what) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  if (value <= UINT32_MAX) return static_cast<uint32_t>(value);
  Kernel* kernel = HostThreadBackend::currentKernel();
  if (!kernel) notSimulated("IPC request");
  char word[96];
  std::snprintf(word, sizeof word, "IPC command 0x%08" PRIx32 " %s", header, what);
  if (kernel->refuseWideAddress(value, word)) HostThreadBackend::leaveCurrent();
  return 0;
}
