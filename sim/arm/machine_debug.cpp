// The machine under a debugger (gdb/session.h): where it stops, how it steps one thread, and
// the view of threads, registers and memory the session reads and changes while it stands
// stopped. Every stop happens on the machine's own thread between instructions, and the kernel's
// time functions are not called meanwhile, so the app's time stands still while it is stopped.
#include <cstdio>
#include <utility>

#include "sim/arm/machine.h"
#include "sim/arm/machine_thread.h"
#include "sim/kernel/run_status.h"

namespace quill::sim::arm {

namespace {
constexpr uint32_t kModeBits = 0x1F;
constexpr uint32_t kUserMode = 0x10;
}  // namespace

// Before `thread` runs on its core: a finished step stops it; a step in progress, or the
// instruction under a breakpoint it stopped at, runs alone. The core's time after, when it did
// either.
std::optional<uint64_t> Machine::debugTurn(Thread& thread, uint64_t time) {
  const uint32_t id = thread.kthread->id;
  if (debugger_ && steppingThread_ == id && stepRan_) {
    stopForDebugger(thread, gdb::kSigTrap, true);
    return time;
  }
  const bool step = debugger_ && steppingThread_ == id;
  if (!step && !thread.overBreakpoint) return std::nullopt;
  if (step) stepRan_ = true;
  const bool over = std::exchange(thread.overBreakpoint, false);
  return handle(thread, over ? stepOverBreakpoint(thread) : cpu_.step(), time);
}

void Machine::stopForDebugger(Thread& thread, int signal, bool announce, const std::string& reason,
                              const std::string& message) {
  steppingThread_.reset();
  stepRan_ = false;
  const gdb::Session::Resume resume =
      debugger_->stopped(thread.kthread->id, signal, announce, reason, message);
  switch (resume.action) {
    case gdb::Session::Action::Continue:
      break;
    case gdb::Session::Action::Step:
      steppingThread_ = threadById(resume.thread) ? resume.thread : thread.kthread->id;
      break;
    case gdb::Session::Action::Detach:
      debugger_ = nullptr;
      break;
    case gdb::Session::Action::Kill:
      debugger_ = nullptr;
      kernel_->endRun(kEnded, "the debugger ended the run");
      break;
  }
}

// Between spans every thread is between instructions: the one holding core 0 (else core 1,
// else any) is the one the client sees stopped.
void Machine::stopForInterrupt() {
  Thread* stopped = nullptr;
  for (int core = Scheduler::kCores - 1; core >= 0; --core) {
    const Kernel::CoreState state = kernel_->coreState(core);
    if (state.running) stopped = &threadOf(state.running);
  }
  if (!stopped && !threads_.empty()) stopped = threads_.begin()->second.get();
  if (stopped) stopForDebugger(*stopped, gdb::kSigInt, true);
}

Machine::Thread* Machine::threadById(uint32_t id) {
  const auto found = threads_.find(id);
  return found == threads_.end() ? nullptr : found->second.get();
}

std::vector<uint32_t> Machine::threadIds() {
  std::vector<uint32_t> ids;
  for (const auto& entry : threads_) ids.push_back(entry.first);
  return ids;
}

std::string Machine::describeThread(uint32_t id) {
  Thread* thread = threadById(id);
  if (!thread) return "gone";
  const KThread& t = *thread->kthread;
  std::string state;
  switch (t.state) {
    case KThread::State::Running:
      state = "running";
      break;
    case KThread::State::Ready:
      state = "ready";
      break;
    case KThread::State::Waiting:
      state = t.describeWait();
      break;
    case KThread::State::Dead:
      state = "ended";
      break;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%score %d, priority 0x%x, %s", id == 1 ? "main, " : "", t.core,
                static_cast<unsigned>(t.priority), state.c_str());
  return text;
}

bool Machine::readRegisters(uint32_t id, gdb::RegisterFile& out) {
  Thread* thread = threadById(id);
  if (!thread) return false;
  Dynarmic::A32::Context state = cpu_.state(thread->context);
  out.r = state.Regs();
  out.cpsr = state.Cpsr();
  const auto& ext = state.ExtRegs();
  for (size_t i = 0; i < out.d.size(); ++i)
    out.d[i] = ext[2 * i] | static_cast<uint64_t>(ext[2 * i + 1]) << 32;
  out.fpscr = state.Fpscr();
  return true;
}

// The mode stays user mode, whatever the client writes into the CPSR.
bool Machine::writeRegisters(uint32_t id, const gdb::RegisterFile& in) {
  Thread* thread = threadById(id);
  if (!thread) return false;
  Dynarmic::A32::Context state = cpu_.state(thread->context);
  state.Regs() = in.r;
  state.SetCpsr((in.cpsr & ~kModeBits) | kUserMode);
  auto& ext = state.ExtRegs();
  for (size_t i = 0; i < in.d.size(); ++i) {
    ext[2 * i] = static_cast<uint32_t>(in.d[i]);
    ext[2 * i + 1] = static_cast<uint32_t>(in.d[i] >> 32);
  }
  state.SetFpscr(in.fpscr);
  cpu_.setState(thread->context, state);
  return true;
}

bool Machine::readMemory(uint32_t address, void* out, uint32_t len) {
  if (uint64_t{address} + len > (uint64_t{1} << 32)) return false;
  return kernel_->process().memory.guest().read({address}, out, len);
}

// What the process may write goes through its checked memory; code and read-only data, which
// it may only read, through the recompiler's view. Code there is translated again.
bool Machine::writeMemory(uint32_t address, const void* in, uint32_t len) {
  if (uint64_t{address} + len > (uint64_t{1} << 32)) return false;
  if (!kernel_->process().memory.guest().write({address}, in, len) &&
      !memory_.patch(address, in, len))
    return false;
  cpu_.codeChanged(address, len);
  return true;
}

// The debugger's breakpoints share the CPU's set with the machine's own on the exit sequence,
// which stays when the debugger's there goes.
void Machine::setBreakpoint(uint32_t address, bool on) {
  if (on) {
    cpu_.setBreakpoint(address);
  } else if (address != exitSequence_) {
    cpu_.clearBreakpoint(address);
  }
}

void Machine::setWatchpoint(uint32_t address, uint32_t length, WatchKind kind, bool on) {
  cpu_.setWatchpoint(address, length, kind, on);
}

}  // namespace quill::sim::arm
