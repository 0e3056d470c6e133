#include "sim/host/guest_signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "sim/host/host_threads.h"
#include "sim/host/symbolize.h"

// The executable's own code, as the GNU linker bounds it: the app, the runtime and the
// simulator, but none of the shared libraries.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace quill::sim {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kSignalStackSize = 256 << 10;  // room for the symboliser

struct sigaction gPreviousFault[NSIG];
thread_local void* tSignalStack = nullptr;

uintptr_t instructionAddress(const void* context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

bool inExecutable(uintptr_t pc) {
  return pc >= reinterpret_cast<uintptr_t>(__executable_start) &&
         pc < reinterpret_cast<uintptr_t>(etext);
}

void onStop(int, siginfo_t*, void* context) {
  HostThreadBackend::HostThread* h = HostThreadBackend::self();
  if (h == nullptr || !h->stop || !HostThreadBackend::runsGuest()) return;
  if (!inExecutable(instructionAddress(context)) && !h->force) return;
  HostThreadBackend::setInGuest(false);
  siglongjmp(h->exit, 1);
}

// What went wrong, in words: "write to 0x00001234", "illegal instruction", ...
void describeFault(int sig, const siginfo_t* info, const void* context, char* out, size_t size) {
  const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  switch (sig) {
    case SIGSEGV: {
      // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
      const auto err = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR];
      const char* access = (err & 0x10)  ? "instruction fetch at"
                           : (err & 0x2) ? "write to"
                                         : "read of";
      std::snprintf(out, size, "%s 0x%08" PRIxPTR " (%s)", access, addr,
                    info->si_code == SEGV_ACCERR ? "not allowed there" : "not mapped");
      break;
    }
    case SIGBUS:
      std::snprintf(out, size, "bus error at 0x%08" PRIxPTR, addr);
      break;
    case SIGILL:
      std::snprintf(out, size, "illegal instruction");
      break;
    default:
      std::snprintf(out, size, "arithmetic fault (division by zero or overflow)");
      break;
  }
}

void onFault(int sig, siginfo_t* info, void* context) {
  HostThreadBackend::HostThread* h = HostThreadBackend::self();
  if (h == nullptr || !HostThreadBackend::runsGuest()) {
    // The simulator's own fault: let whoever handled it before (the default action, or a
    // sanitizer's report) see it when the instruction faults again.
    sigaction(sig, &gPreviousFault[sig], nullptr);
    return;
  }
  HostThreadBackend::setInGuest(false);
  const KThread& t = *h->thread;
  const uintptr_t pc = instructionAddress(context);
  char what[96];
  describeFault(sig, info, context, what, sizeof what);
  char report[512];
  std::snprintf(report, sizeof report,
                "crash: th=%u (core %d, priority 0x%x): %s, at 0x%08" PRIxPTR " in %s", t.id,
                t.core, static_cast<unsigned>(t.priority), what, pc, describeCode(pc).c_str());
  h->kernel->crashed(t, report);
  siglongjmp(h->exit, 1);
}

void install() {
  struct sigaction stop = {};
  stop.sa_sigaction = onStop;
  stop.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&stop.sa_mask);
  sigaction(stopSignal(), &stop, nullptr);

  struct sigaction fault = {};
  fault.sa_sigaction = onFault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&fault.sa_mask);
  for (int sig : kFaultSignals) sigaction(sig, &fault, &gPreviousFault[sig]);
}

}  // namespace

int stopSignal() {
  return SIGRTMIN + 4;
}

void prepareGuestSignals() {
  static std::once_flag once;
  std::call_once(once, install);
  if (tSignalStack != nullptr) return;
  void* mem = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) return;  // faults are then reported only while the stack has room
  stack_t ss = {};
  ss.ss_sp = mem;
  ss.ss_size = kSignalStackSize;
  sigaltstack(&ss, nullptr);
  tSignalStack = mem;
}

void releaseGuestSignalStack() {
  if (tSignalStack == nullptr) return;
  stack_t ss = {};
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  munmap(tSignalStack, kSignalStackSize);
  tSignalStack = nullptr;
}

}  // namespace quill::sim
