// svcGetSystemTick, svcOutputDebugString and svcBreak.
#include <optional>
#include <string>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/trace_text.h"

namespace quill::sim {

namespace {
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
  // An empty string touches no memory, so any pointer will do.
  const auto s = length == 0
                     ? std::optional<std::string>("")
                     : process_->memory.guest().readString({text}, static_cast<size_t>(length));
  if (!s) return badAddress(c, text, static_cast<size_t>(length), "debug string");
  traceLine("th=" + std::to_string(c.self.id) + " debug note " + quoted(*s));
  if (config_.debugOutput) {
    config_.debugOutput->push_back(*s);
  } else {
    std::fprintf(config_.debugStream, "%s\n", s->c_str());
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
