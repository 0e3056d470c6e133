// Host pointers that do not fit the console's 32-bit words.
//
// On the console every register and every IPC word is 32 bits wide, so whatever address the
// process hands over fits. On the host the runtime passes native pointers, and one above
// 4 GiB (memory from the host's malloc, a shared library, the host main thread's stack) is no
// process memory; cut to 32 bits it would name another address, which may well be valid. So
// it is refused before anything uses it, at the two doors it could come through: the
// registers of a kernel call, checked at the kernel's entry, and the IPC words the runtime
// writes addresses into, checked where it writes them (the host edge). Either ends the run
// with the bad-address status, naming the call or the word.
#include <cinttypes>
#include <cstdio>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/run_status.h"

namespace quill::sim {

namespace {
constexpr uintptr_t kWordMax = UINT32_MAX;
}  // namespace

void Kernel::wideAddress(const KThread& self, uintptr_t address, const std::string& what) {
  char value[24];
  std::snprintf(value, sizeof value, "0x%" PRIxPTR, address);
  const std::string line = "th=" + std::to_string(self.id) + " bad address: " + what + " " + value +
                           " does not fit 32 bits";
  traceLine(line);
  if (config_.endOnBadAddress) endRunLocked(kBadAddress, line);
}

std::optional<SvcOutcome> Kernel::refuseWideRegisters(KThread& self, uint32_t number,
                                                      Registers& regs) {
  int wide = 0;
  while (wide < 8 && regs.r[wide] <= kWordMax) ++wide;
  if (wide == 8) return std::nullopt;
  const SvcEntry* entry = findSvc(number);
  char call[48];
  if (entry) {
    std::snprintf(call, sizeof call, "svc %s r%d", entry->name, wide);
  } else {
    std::snprintf(call, sizeof call, "svc 0x%02" PRIx32 " r%d", number, wide);
  }
  wideAddress(self, regs.r[wide], call);
  // A refused call hands out nothing.
  for (uintptr_t& r : regs.r) r = 0;
  regs.setResult(rc::kInvalidPointer);
  return self.killed ? SvcOutcome::ExitThread : SvcOutcome::Continue;
}

bool Kernel::refuseWideAddress(uintptr_t address, const std::string& what) {
  std::lock_guard lk(lock_);
  KThread* self = current();
  wideAddress(*self, address, what);
  return self->killed;
}

}  // namespace quill::sim
