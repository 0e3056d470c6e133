// The host runtime's door into the simulator: kernel calls, the local storage page, and the
// addresses the runtime writes into IPC words.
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

extern "C" void __quill_host_svc(uint32_t number, QuillSvcFrame* frame) {
  Kernel* kernel = HostThreadBackend::currentKernel();
  if (!kernel) notSimulated("kernel call");
  auto& regs = *reinterpret_cast<quill::sim::Registers*>(frame);
  if (kernel->svc(number, regs) == quill::sim::SvcOutcome::ExitThread) {
    HostThreadBackend::leaveCurrent();
  }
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
