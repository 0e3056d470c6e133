#include "sim/arm/machine.h"

#include <cstdio>
#include <cstdlib>

#include "sim/arm/fault_report.h"
#include "sim/arm/machine_thread.h"
#include "sim/arm/state_digest.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/svc/break_reason.h"

namespace quill::sim::arm {

namespace {
// How many instructions before a deadline the machine steps instead of running: longer than
// nearly every block of straight-line code.
constexpr uint64_t kStepTail = 32;
// How often a debugger's client is asked for an interrupt: every so many spans, well under a
// millisecond of the host's time, so the system call costs next to nothing.
constexpr uint64_t kInterruptPollSpans = 8;
// svcBreak's number.
constexpr uint32_t kBreakCall = 0x3C;

// The signal a debugger sees for a fault, as a POSIX system raises it.
int faultSignal(Fault::Kind kind) {
  switch (kind) {
    case Fault::Kind::Undefined:
    case Fault::Kind::Unpredictable:
      return gdb::kSigIll;
    case Fault::Kind::BreakpointInstruction:
      return gdb::kSigTrap;
    case Fault::Kind::UnalignedExclusive:
      return gdb::kSigBus;
    default:
      return gdb::kSigSegv;
  }
}
}  // namespace

Machine::Machine(uint32_t mainStackTop, std::optional<uint32_t> exitSequence, bool realtime)
    : mainStackTop_(mainStackTop),
      exitSequence_(exitSequence),
      cpu_(memory_),
      virtualTime_(!realtime) {
  if (exitSequence) cpu_.setBreakpoint(*exitSequence);
}

Machine::~Machine() {
  joinAll();
}

bool Machine::validEntry(const GuestMemory& memory, uintptr_t entry) const {
  return entry % 4 == 0 && memory.accessible({entry}, 4, kPermExecute);
}

// A created thread starts at its entry with its argument in r0, on the stack it was given; the
// main thread is called by the loader like a function, on the loader's stack.
bool Machine::launch(Kernel& kernel, const std::shared_ptr<KThread>& t) {
  kernel_ = &kernel;
  const bool isMain = !mainLaunched_;
  mainLaunched_ = true;
  const auto entry = static_cast<uint32_t>(t->entry);
  CpuContext start = isMain ? Cpu::initialContext(entry, mainStackTop_, kLoaderReturn, 0, t->tls)
                            : Cpu::initialContext(entry, static_cast<uint32_t>(t->stackTop), 0,
                                                  static_cast<uint32_t>(t->arg), t->tls);
  auto thread = std::make_unique<Thread>(*this, t, std::move(start));
  t->token.waitBy(thread.get());
  threads_.emplace(t->id, std::move(thread));
  return true;
}

// The registers of the threads holding a core, in creation order, then the memory: between
// spans, with no context running.
std::optional<uint64_t> Machine::heldStateDigest() {
  StateDigest digest;
  for (auto& [id, thread] : threads_) {
    if (thread->kthread->state == KThread::State::Running)
      digest.addRegisters(cpu_.state(thread->context));
  }
  digest.addMemory(memory_);
  return digest.value();
}

Machine::Thread& Machine::threadOf(KThread* t) {
  return *threads_.at(t->id);
}

void Machine::run() {
  // A debugger sees the main thread, the only one yet, before its first instruction; it asks
  // why it stopped.
  if (debugger_ && !threads_.empty())
    stopForDebugger(*threads_.begin()->second, gdb::kSigTrap, false);
  for (;;) {
    Span span;
    span.start = span.reached = kernel_->currentTick();
    span.end = span.start + kTurnTicks;
    if (debugger_ && ++spans_ % kInterruptPollSpans == 0 && debugger_->interrupted())
      stopForInterrupt();
    bool ran = false;
    for (int core = 0; core < Scheduler::kCores; ++core) ran |= runCore(core, span);
    if (!(ran ? kernel_->endSpan(span.end) : kernel_->idle())) return;
  }
}

// Runs whatever holds `core` from the core's time up to the span's end; false when the core
// had nothing to run.
bool Machine::runCore(int core, Span& span) {
  uint64_t time = std::max(coreTime_[core], span.start);
  bool ran = false;
  // The other core and the span's deadlines ran since this core's last turn.
  cpu_.breakReservation();
  for (;;) {
    const Kernel::CoreState state = kernel_->coreState(core);
    if (state.ended || !state.running) break;
    ran = true;
    Thread& thread = threadOf(state.running);
    if (thread.inGuest && !thread.pending && state.outranked) thread.pending = Request::Preempt;
    if (thread.pending || !thread.inGuest) {
      time = enterKernel(thread, time);
      continue;
    }
    // A deadline set during the span ends it sooner, unless a core already ran past it.
    if (state.nextDeadline)
      span.end = std::max(span.reached, std::min(span.end, *state.nextDeadline));
    if (time >= span.end) break;
    cpu_.load(thread.context);
    if (debugger_ || thread.overBreakpoint) {
      if (const std::optional<uint64_t> after = debugTurn(thread, time)) {
        time = *after;
        continue;
      }
    }
    // The recompiler checks the budget between blocks, so it may run past it by part of a
    // block; a span that ends at a deadline ends with single steps, so the deadline falls due
    // at its very instruction.
    const uint64_t left = span.end - time;
    const bool atDeadline = virtualTime_ && state.nextDeadline == span.end;
    if (!atDeadline) {
      time = handle(thread, cpu_.run(left), time);
    } else if (left > kStepTail) {
      time = handle(thread, cpu_.run(left - kStepTail), time);
    } else {
      time = handle(thread, cpu_.step(), time);
    }
  }
  span.reached = std::max(span.reached, time);
  coreTime_[core] = std::max(time, span.end);
  return ran;
}

uint64_t Machine::handle(Thread& thread, const Cpu::Stop& stop, uint64_t time) {
  time += stop.executed;
  stats_.instructions += stop.executed;
  switch (stop.why) {
    case Cpu::Stop::Why::Budget:
      break;
    case Cpu::Stop::Why::KernelCall:
      // svcBreak stops in the debugger before the kernel ends the run for it.
      if (debugger_ && stop.call == kBreakCall) {
        const uint32_t reason = cpu_.registers(thread.context)[0];
        stopForDebugger(thread, gdb::kSigTrap, true, "",
                        "svcBreak: " + breakReason(reason) + "; continuing ends the run");
      }
      thread.pending = Request::Call;
      thread.call = stop.call;
      break;
    case Cpu::Stop::Why::Breakpoint:
      // The machine's own breakpoint on the exit sequence goes on at once, unless the debugger
      // has one there too.
      if (debugger_ && debugger_->breaksAt(cpu_.registers(thread.context)[15])) {
        thread.overBreakpoint = true;
        stopForDebugger(thread, gdb::kSigTrap, true);
        break;
      }
      return handle(thread, stepOverBreakpoint(thread), time);
    case Cpu::Stop::Why::Watchpoint:
      if (debugger_) {
        const char* field = stop.watchKind == WatchKind::Write  ? "watch"
                            : stop.watchKind == WatchKind::Read ? "rwatch"
                                                                : "awatch";
        char reason[32];
        std::snprintf(reason, sizeof reason, "%s:%x", field, stop.watched);
        stopForDebugger(thread, gdb::kSigTrap, true, reason);
      }
      break;
    case Cpu::Stop::Why::Fault:
      if (virtualTime_) kernel_->driveClock(time);
      if (stop.fault.kind == Fault::Kind::Fetch && stop.fault.address == kLoaderReturn) {
        kernel_->endRun(kEnded, "the app returned to the loader");
      } else {
        if (debugger_) {
          cpu_.registers(thread.context)[15] = stop.fault.pc;
          stopForDebugger(thread, faultSignal(stop.fault.kind), true);
        }
        const std::string code = kernel_->describeCode(stop.fault.pc);
        kernel_->crashed(*thread.kthread, faultReport(*thread.kthread, stop.fault, memory_,
                                                      cpu_.thumb(thread.context), code));
      }
      break;
  }
  return time;
}

// Runs the instruction under a breakpoint. The exit sequence's first one notes the code the app
// ends with, in r0 as it is then: a debugger stopped there may have changed it.
Cpu::Stop Machine::stepOverBreakpoint(Thread& thread) {
  const auto& regs = cpu_.registers(thread.context);
  if (regs[15] == exitSequence_) exitCode_ = static_cast<int32_t>(regs[0]);
  return cpu_.stepOver();
}

// Resumes the thread's fiber, with its pending request if it waits for guest code to run, else
// where it waits in the kernel (which it does only once the scheduler gave it its core back:
// its token says so). The clock shows the core's time meanwhile, and the call's cost after. A
// thread whose fiber finished is gone.
uint64_t Machine::enterKernel(Thread& thread, uint64_t time) {
  if (thread.inGuest) {
    thread.request = thread.pending.value_or(Request::Call);
    thread.inGuest = false;
  } else if (!thread.kthread->token.released()) {
    std::fprintf(stderr, "simulator: th=%u holds its core without its run token\n",
                 thread.kthread->id);
    std::abort();
  }
  thread.pending.reset();
  cpu_.breakReservation();
  if (virtualTime_) kernel_->driveClock(time);
  Kernel::setCurrent(thread.kthread.get());
  thread.fiber.resume();
  Kernel::setCurrent(nullptr);
  if (virtualTime_) time = kernel_->currentTick();
  if (thread.fiber.finished()) {
    cpu_.unload(thread.context);
    threads_.erase(uint32_t{thread.kthread->id});  // a copy: erasing frees the record holding it
  }
  return time;
}

// The fiber's side: guest code runs on the machine's stack; kernel calls run here.
void Machine::guestLoop(Thread& thread) {
  for (;;) {
    thread.inGuest = true;
    thread.fiber.suspend();
    SvcOutcome outcome = SvcOutcome::Continue;
    switch (thread.request) {
      case Request::Call:
        outcome = kernelCall(thread);
        break;
      case Request::Preempt:
        outcome = kernel_->preemptionPoint();
        break;
      case Request::Leave:
        return;
    }
    if (outcome == SvcOutcome::ExitThread) return;
  }
}

// r0..r7 go to the kernel as the register frame and come back with its outputs; the thread may
// have left the CPU while it waited, so its registers are looked up again.
SvcOutcome Machine::kernelCall(Thread& thread) {
  Registers frame{};
  const auto& in = cpu_.registers(thread.context);
  for (int i = 0; i < 8; ++i) frame.r[i] = in[i];
  ++stats_.kernelCalls;
  const SvcOutcome outcome = kernel_->svc(thread.call, frame);
  auto& out = cpu_.registers(thread.context);
  for (int i = 0; i < 8; ++i) out[i] = frame.word(i);
  return outcome;
}

// Ends every thread's fiber: each leaves as the kernel lets a thread of an ended run leave.
void Machine::joinAll() {
  while (!threads_.empty()) {
    Thread& thread = *threads_.begin()->second;
    thread.kthread->token.release();
    thread.pending = Request::Leave;
    enterKernel(thread, kernel_->currentTick());
  }
}

}  // namespace quill::sim::arm
