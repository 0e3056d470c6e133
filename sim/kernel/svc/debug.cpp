// svcGetSystemTick, svcOutputDebugString and svcBreak.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/svc/break_reason.h"
#include "sim/kernel/trace_text.h"

namespace quill::sim {

namespace {

// The most one debug string prints; a longer one is cut, and its line says so.
constexpr size_t kDebugLineLimit = 4096;

// The console's C library numbers signals as the older Unix systems did.
std::string consoleSignalName(int signal) {
  static const char* const kNames[] = {
      nullptr,   "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",   "SIGTRAP", "SIGABRT", "SIGEMT",
      "SIGFPE",  "SIGKILL", "SIGBUS",    "SIGSEGV", "SIGSYS",   "SIGPIPE", "SIGALRM", "SIGTERM",
      "SIGURG",  "SIGSTOP", "SIGTSTP",   "SIGCONT", "SIGCHLD",  "SIGTTIN", "SIGTTOU", "SIGIO",
      "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGLOST", "SIGUSR1", "SIGUSR2",
  };
  if (signal > 0 && signal < static_cast<int>(std::size(kNames))) return kNames[signal];
  return "an unknown signal";
}
}  // namespace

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
    const std::string shownLine = terminalText(line) + "\n";
    std::fwrite(shownLine.data(), 1, shownLine.size(), config_.debugStream);
    std::fflush(config_.debugStream);
  }
  return fail(c, rc::kSuccess);
}

// The runtime's record of a signal nothing handled (source/system/signalled.cpp): "SIG\0", the
// signal, the address of the call that raised it.
SvcOutcome Kernel::svcBreak(Call& c) {
  const uintptr_t data = c.regs.r[1];
  uint32_t record[3];
  if (c.regs.word(0) == 0 && c.regs.word(2) == sizeof record &&
      process_->memory.guest().read({data}, record, sizeof record) &&
      std::memcmp(record, "SIG", 4) == 0) {
    const auto signal = static_cast<int>(record[1]);
    const std::string report = raisedReport(c.self, signal, consoleSignalName(signal), record[2]);
    traceLine("th=" + std::to_string(c.self.id) + " note " + report);
    endRunLocked(kBreak, report);
    return SvcOutcome::ExitThread;
  }
  endRunLocked(kBreak, "svcBreak: " + breakReason(c.regs.word(0)) + " on thread " +
                           std::to_string(c.self.id));
  return SvcOutcome::ExitThread;
}

}  // namespace quill::sim
