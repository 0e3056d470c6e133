#include "sim/host/guest_signals.h"

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unwind.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

#include "sim/host/division.h"
#include "sim/host/host_threads.h"
#include "sim/host/symbolize.h"

// The executable's own code, as the GNU linker bounds it: the app, the runtime and the
// simulator, but none of the shared libraries.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace quill::sim {

namespace {

// Faults of the code that runs, and the signals an app may raise itself (abort, raise, kill):
// on the console each ends the process as a crash.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr int kRaisableSignals[] = {SIGABRT, SIGTERM, SIGINT,  SIGHUP,
                                    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
constexpr size_t kSignalStackSize = 256 << 10;  // room for the symboliser

struct sigaction gPrevious[NSIG];
thread_local void* tSignalStack = nullptr;

uintptr_t instructionAddress(const void* context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

bool inExecutable(uintptr_t pc) {
  return pc >= reinterpret_cast<uintptr_t>(__executable_start) &&
         pc < reinterpret_cast<uintptr_t>(etext);
}

bool isFault(int sig) {
  return std::ranges::find(kFaultSignals, sig) != std::end(kFaultSignals);
}

// Sent by this very process (raise, abort, kill of its own pid), not by the CPU or another.
bool sentByThisProcess(const siginfo_t* info) {
  return (info->si_code == SI_USER || info->si_code == SI_TKILL || info->si_code == SI_QUEUE) &&
         info->si_pid == getpid();
}

// The call in the executable's own code that led to the signal: the first frame past the
// interrupted instruction (inside the C library's raise, say) that lies in the executable,
// that is the app's or the runtime's call of abort, raise or assert. 0 when there is none.
// The unwinder is libgcc's, which the program has loaded already (the C library's backtrace()
// would load it anew, allocating inside the signal handler).
struct CallSiteWalk {
  uintptr_t interrupted;
  bool pastSignal = false;
  uintptr_t found = 0;
};

_Unwind_Reason_Code callSiteStep(_Unwind_Context* frame, void* arg) {
  auto* walk = static_cast<CallSiteWalk*>(arg);
  int exact = 0;  // the signal frame's address is the instruction's own, not a return address
  const uintptr_t ip = _Unwind_GetIPInfo(frame, &exact);
  if (!walk->pastSignal) {
    walk->pastSignal = ip == walk->interrupted;
    return _URC_NO_REASON;
  }
  if (!inExecutable(ip)) return _URC_NO_REASON;
  walk->found = exact ? ip : ip - 1;  // inside the call instruction, not after it
  return _URC_END_OF_STACK;
}

uintptr_t callSite(const void* context) {
  CallSiteWalk walk{instructionAddress(context)};
  _Unwind_Backtrace(callSiteStep, &walk);
  return walk.found;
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
    case SIGTRAP:
      std::snprintf(out, size, "breakpoint instruction");
      break;
    default:
      std::snprintf(out, size, "arithmetic fault");
      break;
  }
}

// Not the app's: the simulator's own fault, or a signal from outside (the user's Ctrl-C, a
// time limit's SIGTERM). Whoever handled it before (the default action, or a sanitizer's
// report) takes it: a fault when its instruction faults again, a signal sent anew.
void passOn(int sig, const siginfo_t* info) {
  sigaction(sig, &gPrevious[sig], nullptr);
  if (!isFault(sig) || info->si_code <= 0) raise(sig);
}

void onSignal(int sig, siginfo_t* info, void* context) {
  HostThreadBackend::HostThread* h = HostThreadBackend::self();
  const bool raised = sentByThisProcess(info);
  if (h == nullptr || !HostThreadBackend::runsGuest() || (!raised && !isFault(sig))) {
    passOn(sig, info);
    return;
  }
  // A division the console's C library completes without a fault (division.h).
  if (sig == SIGFPE && !raised && completeDivision(*static_cast<ucontext_t*>(context))) return;
  HostThreadBackend::setInGuest(false);
  const KThread& t = *h->thread;
  std::string report;
  if (raised) {
    char name[16];
    std::snprintf(name, sizeof name, "SIG%s", sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
    report = h->kernel->raisedReport(t, sig, name, callSite(context));
  } else {
    const uintptr_t pc = instructionAddress(context);
    char what[96];
    describeFault(sig, info, context, what, sizeof what);
    char where[32];
    std::snprintf(where, sizeof where, ", at 0x%08" PRIxPTR " in ", pc);
    report = crashReport(t, what + (where + describeCode(pc)));
  }
  h->kernel->crashed(t, report);
  siglongjmp(h->exit, 1);
}

void install() {
  struct sigaction stop = {};
  stop.sa_sigaction = onStop;
  stop.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&stop.sa_mask);
  sigaction(stopSignal(), &stop, nullptr);

  struct sigaction handler = {};
  handler.sa_sigaction = onSignal;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&handler.sa_mask);
  for (int sig : kFaultSignals) sigaction(sig, &handler, &gPrevious[sig]);
  for (int sig : kRaisableSignals) sigaction(sig, &handler, &gPrevious[sig]);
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
