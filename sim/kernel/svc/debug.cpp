// svcGetSystemTick, svcOutputDebugString and svcBreak.
#include <algorithm>
#include <string>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/trace_text.h"

namespace quill::sim {

namespace {

// The most one debug string prints; a longer one is cut, and its line says so.
constexpr size_t kDebugLineLimit = 4096;

std::string breakReason(uint32_t reason) {
  switch (reason) {
    case 0:
      return "USERBREAK_PANIC";
    case 1:
      return "USERBREAK_ASSERT";
    case 2:
      return "USERBREAK_USER";
    default:
      return "reason " + std::to_string(reason);
  }
}
}  // namespace

SvcOutcome Kernel::svcGetSystemTick(Call& c) {
  const uint64_t tick = clock_.now();
  c.regs.set(0, static_cast<uint32_t>(tick));
  c.regs.set(1, static_cast<uint32_t>(tick >> 32));
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcOutputDebugString(Call& c) {
  const uintptr_t text = c.regs.r[0];
  const int32_t length = c.regs.sword(1);
  if (length < 0) return fail(c, rc::kOutOfRange);
  const auto size = static_cast<size_t>(length);
  // The length is the process's word, not a promise that the memory exists: the whole range
  // is checked before anything is copied, and only one line's worth is copied. An empty string
  // touches no memory, so any pointer will do.
  const GuestMemory& memory = process_->memory.guest();
  if (size > 0 && !memory.accessible({text}, size, kPermRead))
    return badAddress(c, text, size, "debug string");
  const size_t shown = std::min(size, kDebugLineLimit);
  std::string line = shown == 0 ? std::string() : *memory.readString({text}, shown);
  if (shown < size)
    line += " [cut: " + std::to_string(shown) + " of " + std::to_string(size) + " bytes]";
  traceLine("th=" + std::to_string(c.self.id) + " debug note " + quoted(line));
  if (config_.debugOutput) {
    config_.debugOutput->push_back(line);
  } else {
    std::fprintf(config_.debugStream, "%s\n", line.c_str());
    std::fflush(config_.debugStream);
  }
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcBreak(Call& c) {
  endRunLocked(kBreak, "svcBreak: " + breakReason(c.regs.word(0)) + " on thread " +
                           std::to_string(c.self.id));
  return SvcOutcome::ExitThread;
}

}  // namespace quill::sim
