#include "sim/arm/cpu.h"

#include <cstring>
#include <utility>

namespace quill::sim::arm {

namespace {

using Dynarmic::HaltReason;

// The process's memory as the host maps it at the console's addresses (guest_memory.h): the
// same memory objects as the recompiler's view, reachable also where a watchpoint took a page
// out of that view.
uint8_t* hostAt(uint32_t addr) {
  return reinterpret_cast<uint8_t*>(uintptr_t{addr});
}

constexpr uint32_t kUserMode = 0x10;
constexpr uint32_t kThumbBit = 0x20;
// What a fetch shows where a breakpoint is set: `svc` with the largest immediate the instruction
// set takes, above every kernel call: 24 bits in ARM code, 8 in Thumb code. A real `svc` with
// that immediate stops as a breakpoint only where one is set.
constexpr uint32_t kBreakpointCall = 0xFFFFFF;
constexpr uint32_t kBreakpointInstruction = 0xEF000000 | kBreakpointCall;
constexpr uint32_t kThumbBreakpointCall = 0xFF;
constexpr uint32_t kThumbBreakpointInstruction = 0xDF00 | kThumbBreakpointCall;
// ARM's permanently undefined instruction.
constexpr uint32_t kUndefinedInstruction = 0xE7F000F0;
// Why the recompiler halted: a kernel call (or breakpoint), or a fault.
constexpr HaltReason kCallHalt = HaltReason::UserDefined1;
constexpr HaltReason kFaultHalt = HaltReason::UserDefined2;

// STREX, STREXD, STREXB and STREXH in ARM state (ARMv6K has no Thumb store-exclusive): the
// size in bits 21-22, then Rn, Rd (the status) and Rt.
constexpr uint32_t kStoreExclusiveMask = 0x0F900FF0;
constexpr uint32_t kStoreExclusive = 0x01800F90;

// Whether an ARM condition holds for the flags in `cpsr`: each pair of conditions is a test
// and its negation (EQ NE, CS CC, MI PL, VS VC, HI LS, GE LT, GT LE), then AL.
bool conditionPassed(uint32_t cond, uint32_t cpsr) {
  const bool n = (cpsr >> 31) & 1, z = (cpsr >> 30) & 1, c = (cpsr >> 29) & 1, v = (cpsr >> 28) & 1;
  const bool holds[] = {z, c, n, v, c && !z, n == v, !z && n == v, true};
  return (cond & 1) ? !holds[cond >> 1] : holds[cond >> 1];
}

}  // namespace

Cpu::Cpu(MemoryMirror& memory) : memory_(memory), cp15_(std::make_shared<Cp15>()), monitor_(1) {
  Dynarmic::A32::UserConfig config;
  config.callbacks = this;
  config.global_monitor = &monitor_;
  config.arch_version = Dynarmic::A32::ArchVersion::v6K;
  config.fastmem_pointer = memory.base();
  // An access the view refuses is made through the callbacks that once, not by every later
  // run of its code: a page a watchpoint hid comes back, and only exclusive accesses reach the
  // callbacks on pages the view serves (MemoryMirror::Reach).
  config.recompile_on_fastmem_failure = false;
  // A data fault must stop at its own instruction, not at the end of the block holding it.
  config.check_halt_on_memory_access = true;
  config.define_unpredictable_behaviour = true;
  config.coprocessors[15] = cp15_;
  jit_ = std::make_unique<Dynarmic::A32::Jit>(config);
  memory_.onCodeChange(
      [this](uint32_t base, uint32_t size) { jit_->InvalidateCacheRange(base, size); });
}

Cpu::~Cpu() {
  memory_.onCodeChange(nullptr);
}

CpuContext Cpu::initialContext(uint32_t pc, uint32_t sp, uint32_t lr, uint32_t r0,
                               uint32_t threadStorage) {
  CpuContext context;
  auto& regs = context.regs.Regs();
  regs[0] = r0;
  regs[13] = sp;
  regs[14] = lr;
  regs[15] = pc;
  context.regs.SetCpsr(kUserMode);
  context.regs.SetFpscr(0);
  context.threadIdReadOnly = threadStorage;
  return context;
}

void Cpu::load(CpuContext& context) {
  if (loaded_ == &context) return;
  if (loaded_) {
    jit_->SaveContext(loaded_->regs);
    loaded_->threadIdReadWrite = cp15_->threadIdReadWrite;
  }
  jit_->LoadContext(context.regs);
  breakReservation();
  cp15_->threadIdReadOnly = context.threadIdReadOnly;
  cp15_->threadIdReadWrite = context.threadIdReadWrite;
  loaded_ = &context;
}

void Cpu::unload(const CpuContext& context) {
  if (loaded_ == &context) loaded_ = nullptr;
}

std::array<uint32_t, 16>& Cpu::registers(CpuContext& context) {
  return loaded_ == &context ? jit_->Regs() : context.regs.Regs();
}

bool Cpu::thumb(CpuContext& context) {
  return ((loaded_ == &context ? jit_->Cpsr() : context.regs.Cpsr()) & kThumbBit) != 0;
}

void Cpu::setBreakpoint(uint32_t address) {
  breakpoints_.insert(address);
  jit_->InvalidateCacheRange(address, 4);
}

void Cpu::clearBreakpoint(uint32_t address) {
  breakpoints_.erase(address);
  jit_->InvalidateCacheRange(address, 4);
}

void Cpu::setWatchpoint(uint32_t address, uint32_t length, WatchKind kind, bool on) {
  if (on) {
    watches_.insert({address, length, kind});
  } else {
    watches_.erase({address, length, kind});
  }
  // Each page leaves the view for what the watches on it catch together.
  std::map<uint32_t, WatchKind> pages;
  for (const Watch& w : watches_) {
    for (uint64_t a = w.address & ~0xFFFu; a < uint64_t{w.address} + w.length; a += 0x1000) {
      const auto [at, fresh] = pages.emplace(static_cast<uint32_t>(a), w.kind);
      if (!fresh && at->second != w.kind) at->second = WatchKind::Access;
    }
  }
  for (const auto& [page, caught] : watchedPages_)
    if (!pages.contains(page)) memory_.watchPage(page, std::nullopt);
  for (const auto& [page, caught] : pages) {
    const auto was = watchedPages_.find(page);
    if (was == watchedPages_.end() || was->second != caught) memory_.watchPage(page, caught);
  }
  watchedPages_ = std::move(pages);
}

void Cpu::breakReservation() {
  jit_->ClearExclusiveState();
  held_.reset();
}

// A caught access is not made: the recompiler halts at its instruction, which runs again when
// the thread goes on.
bool Cpu::watchHit(uint32_t addr, uint32_t size, WatchKind access) {
  for (const Watch& w : watches_) {
    if (catches(w.kind, access) && addr < w.address + w.length && w.address < addr + size) {
      if (!watchHit_) watchHit_ = Watch{addr, size, w.kind};
      jit_->HaltExecution(HaltReason::MemoryAbort);
      return true;
    }
  }
  return false;
}

Dynarmic::A32::Context Cpu::state(CpuContext& context) {
  if (loaded_ == &context) jit_->SaveContext(context.regs);
  return context.regs;
}

void Cpu::setState(CpuContext& context, const Dynarmic::A32::Context& state) {
  context.regs = state;
  if (loaded_ == &context) jit_->LoadContext(context.regs);
}

void Cpu::start(uint64_t budget) {
  budget_ = budget ? budget : 1;
  executed_ = 0;
  called_ = false;
  fault_ = Fault{};
  watchHit_.reset();
}

Cpu::Stop Cpu::run(uint64_t budget) {
  start(budget);
  const bool stored = storeHeldExclusive();
  if (fault_.kind == Fault::Kind::None && !watchHit_ && (!stored || executed_ < budget_)) {
    if (watches_.empty()) {
      jit_->Run();
    } else {
      stepThrough();
    }
  }
  return finish();
}

// While a watchpoint is set the context runs one instruction at a time, each counted as it
// runs: the recompiler counts a block's instructions only at the block's end, so a watchpoint
// that stops inside a block would leave those before the access uncounted, and the app's time
// behind the run without the debugger. A step that ran its instruction and nothing more
// returns just the step's reason; any other stops the run (a kernel call, a breakpoint, a
// watchpoint, a fault). The budget's last instruction runs as the recompiler runs it, to the
// end of its block, as without the debugger; but the recompiler forms a block from where it
// enters it, so that end can lie a few instructions away from the one without a watchpoint.
void Cpu::stepThrough() {
  while (executed_ + 1 < budget_)
    if (jit_->Step() != HaltReason::Step) return;
  const uint32_t from = jit_->Regs()[15];
  const uint64_t before = executed_;
  budget_ = executed_ + 1;
  jit_->Run();
  // The code from `from` to the end of its block runs straight on, so a watchpoint's stop in
  // it comes after every instruction in between. The recompiler may chain further blocks
  // before it checks the budget and does not say where they began, so a stop in one of those
  // (within the last few instructions of a core's turn) is counted as if the code had run
  // straight on to it, which it has not when the chain went through a branch.
  if (watchHit_) executed_ = before + instructionsBetween(from, jit_->Regs()[15]);
}

// The instructions from `from` up to `to`, in the state the CPU is in: ARM instructions are
// words; a Thumb instruction is a halfword, or two when the first is 0b11101, 0b11110 or 0b11111
// in its top bits.
uint64_t Cpu::instructionsBetween(uint32_t from, uint32_t to) const {
  if (to < from) return 0;
  if (!(jit_->Cpsr() & kThumbBit)) return (to - from) / 4;
  uint64_t count = 0;
  for (uint32_t at = from; at < to; ++count) {
    uint16_t half = 0;
    memory_.peek(at, &half, sizeof half);
    at += (half >> 11) >= 0x1D ? 4 : 2;
  }
  return count;
}

Cpu::Stop Cpu::step() {
  start(1);
  if (!storeHeldExclusive()) jit_->Step();
  return finish();
}

// The store-exclusive a watchpoint stopped, made now that its thread goes on from it with
// nothing run meanwhile: the recompiler took its reservation at the stop and would fail it. It
// stores if the memory still holds what the load-exclusive read. True when it ran here (or
// stopped again); false leaves the instruction to the recompiler.
bool Cpu::storeHeldExclusive() {
  const std::optional<HeldStore> held = std::exchange(held_, std::nullopt);
  auto& regs = jit_->Regs();
  if (!held || regs[15] != held->pc || (jit_->Cpsr() & kThumbBit)) return false;
  uint32_t insn;
  if (!memory_.peek(held->pc, &insn, sizeof insn)) return false;
  if ((insn & kStoreExclusiveMask) != kStoreExclusive || !conditionPassed(insn >> 28, jit_->Cpsr()))
    return false;
  const uint32_t n = (insn >> 16) & 0xF, d = (insn >> 12) & 0xF, t = insn & 0xF;
  const uint32_t address = regs[n];
  if (address != held->address) return false;
  bool stored = false;
  switch ((insn >> 21) & 3) {
    case 0:
      stored = writeExclusive<uint32_t>(address, regs[t], static_cast<uint32_t>(held->expected));
      break;
    case 1:
      stored = writeExclusive<uint64_t>(address, regs[t] | uint64_t{regs[(t + 1) & 0xF]} << 32,
                                        held->expected);
      break;
    case 2:
      stored = writeExclusive<uint8_t>(address, static_cast<uint8_t>(regs[t]),
                                       static_cast<uint8_t>(held->expected));
      break;
    default:
      stored = writeExclusive<uint16_t>(address, static_cast<uint16_t>(regs[t]),
                                        static_cast<uint16_t>(held->expected));
      break;
  }
  if (fault_.kind != Fault::Kind::None || watchHit_) return true;
  regs[d] = stored ? 0 : 1;
  regs[15] += 4;
  executed_ += 1;
  return true;
}

// The recompiler keeps one translation of a single step at each address, whether it stepped
// over a breakpoint there or not: none outlives a step over.
Cpu::Stop Cpu::stepOver() {
  const uint32_t at = jit_->Regs()[15];
  jit_->InvalidateCacheRange(at, 4);
  start(1);
  overBreakpoint_ = true;
  jit_->Step();
  overBreakpoint_ = false;
  jit_->InvalidateCacheRange(at, 4);
  return finish();
}

Cpu::Stop Cpu::finish() {
  jit_->ClearHalt(kCallHalt | kFaultHalt | HaltReason::MemoryAbort);
  Stop stop;
  stop.executed = executed_;
  auto& regs = jit_->Regs();
  if (watchHit_) {
    // The instruction has not run, nor has it been counted; those before it have
    // (stepThrough()).
    stop.why = Stop::Why::Watchpoint;
    stop.watched = watchHit_->address;
    stop.watchKind = watchHit_->kind;
    if (held_) held_->pc = regs[15];
  } else if (fault_.kind != Fault::Kind::None) {
    stop.why = Stop::Why::Fault;
    stop.fault = fault_;
    // A data access halted the recompiler at the instruction that made it.
    if (fault_.kind == Fault::Kind::Read || fault_.kind == Fault::Kind::Write ||
        fault_.kind == Fault::Kind::UnalignedExclusive) {
      stop.fault.pc = regs[15];
    }
  } else if (called_) {
    const bool arm = !(jit_->Cpsr() & kThumbBit);
    const uint32_t at = regs[15] - (arm ? 4 : 2);
    if (call_ == (arm ? kBreakpointCall : kThumbBreakpointCall) && breakpoints_.contains(at)) {
      // The breakpoint's `svc` stands in for the instruction there, which has not run.
      stop.why = Stop::Why::Breakpoint;
      stop.executed -= 1;
      regs[15] = at;
    } else {
      stop.why = Stop::Why::KernelCall;
      stop.call = call_;
    }
  }
  return stop;
}

void Cpu::fault(Fault::Kind kind, uint32_t address) {
  if (fault_.kind == Fault::Kind::None) {
    fault_.kind = kind;
    fault_.address = address;
    fault_.mapped = memory_.isMapped(address);
  }
  jit_->HaltExecution(HaltReason::MemoryAbort);
}

template <typename T>
T Cpu::read(uint32_t addr) {
  switch (memory_.reach(addr, sizeof(T), WatchKind::Read)) {
    case MemoryMirror::Reach::Refused:
      fault(Fault::Kind::Read, addr);
      return 0;
    case MemoryMirror::Reach::Open:
      if (addr % sizeof(T) != 0) {
        fault(Fault::Kind::UnalignedExclusive, addr);
        return 0;
      }
      break;
    case MemoryMirror::Reach::Watched:
      if (watchHit(addr, sizeof(T), WatchKind::Read)) return 0;
      break;
  }
  T value;
  std::memcpy(&value, hostAt(addr), sizeof value);
  return value;
}

template <typename T>
void Cpu::write(uint32_t addr, T value) {
  if (memory_.reach(addr, sizeof(T), WatchKind::Write) == MemoryMirror::Reach::Refused) {
    fault(Fault::Kind::Write, addr);
    return;
  }
  if (watchHit(addr, sizeof(T), WatchKind::Write)) return;
  std::memcpy(hostAt(addr), &value, sizeof value);
}

template <typename T>
bool Cpu::writeExclusive(uint32_t addr, T value, T expected) {
  if (memory_.reach(addr, sizeof(T), WatchKind::Write) == MemoryMirror::Reach::Refused) {
    fault(Fault::Kind::Write, addr);
    return false;
  }
  if (addr % sizeof(T) != 0) {
    fault(Fault::Kind::UnalignedExclusive, addr);
    return false;
  }
  if (watchHit(addr, sizeof(T), WatchKind::Write)) {
    held_ = HeldStore{0, addr, expected};  // its instruction's address comes with the stop
    return false;
  }
  auto* word = reinterpret_cast<T*>(hostAt(addr));
  return __atomic_compare_exchange_n(word, &expected, value, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST);
}

std::optional<uint32_t> Cpu::MemoryReadCode(uint32_t vaddr) {
  if (!memory_.accessible(vaddr, 4, kPermExecute)) return std::nullopt;
  uint32_t word;
  std::memcpy(&word, hostAt(vaddr), sizeof word);
  // The recompiler translates from the state it is in, so the CPSR tells the block's state.
  // Thumb code (16-bit, ARMv6K) has no coprocessor operations.
  if (jit_->Cpsr() & kThumbBit) return overBreakpoint_ ? word : withThumbBreakpoints(vaddr, word);
  if (!overBreakpoint_ && breakpoints_.contains(vaddr)) return kBreakpointInstruction;
  return allowedInUserMode(word) ? word : kUndefinedInstruction;
}

// Thumb instructions are fetched a word at a time, each half its own: a breakpoint replaces the
// half it is set on. (A 32-bit Thumb instruction is fetched in two words, so its breakpoint at
// its first half shows a whole 16-bit `svc` in its place.)
uint32_t Cpu::withThumbBreakpoints(uint32_t vaddr, uint32_t word) const {
  for (unsigned half = 0; half < 2; ++half) {
    const unsigned shift = 16 * half;
    if (breakpoints_.contains(vaddr + 2 * half))
      word = (word & ~(0xFFFFu << shift)) | kThumbBreakpointInstruction << shift;
  }
  return word;
}

uint8_t Cpu::MemoryRead8(uint32_t vaddr) {
  return read<uint8_t>(vaddr);
}
uint16_t Cpu::MemoryRead16(uint32_t vaddr) {
  return read<uint16_t>(vaddr);
}
uint32_t Cpu::MemoryRead32(uint32_t vaddr) {
  return read<uint32_t>(vaddr);
}
uint64_t Cpu::MemoryRead64(uint32_t vaddr) {
  return read<uint64_t>(vaddr);
}
void Cpu::MemoryWrite8(uint32_t vaddr, uint8_t value) {
  write(vaddr, value);
}
void Cpu::MemoryWrite16(uint32_t vaddr, uint16_t value) {
  write(vaddr, value);
}
void Cpu::MemoryWrite32(uint32_t vaddr, uint32_t value) {
  write(vaddr, value);
}
void Cpu::MemoryWrite64(uint32_t vaddr, uint64_t value) {
  write(vaddr, value);
}
bool Cpu::MemoryWriteExclusive8(uint32_t vaddr, uint8_t value, uint8_t expected) {
  return writeExclusive(vaddr, value, expected);
}
bool Cpu::MemoryWriteExclusive16(uint32_t vaddr, uint16_t value, uint16_t expected) {
  return writeExclusive(vaddr, value, expected);
}
bool Cpu::MemoryWriteExclusive32(uint32_t vaddr, uint32_t value, uint32_t expected) {
  return writeExclusive(vaddr, value, expected);
}
bool Cpu::MemoryWriteExclusive64(uint32_t vaddr, uint64_t value, uint64_t expected) {
  return writeExclusive(vaddr, value, expected);
}

// The recompiler falls back to an interpreter for nothing of ARMv6K; should it ever, the
// instruction is one the runner cannot execute.
void Cpu::InterpreterFallback(uint32_t pc, size_t) {
  ExceptionRaised(pc, Dynarmic::A32::Exception::UndefinedInstruction);
}

void Cpu::CallSVC(uint32_t swi) {
  called_ = true;
  call_ = swi;
  jit_->HaltExecution(kCallHalt);
}

void Cpu::ExceptionRaised(uint32_t pc, Dynarmic::A32::Exception exception) {
  using Dynarmic::A32::Exception;
  Fault::Kind kind;
  switch (exception) {
    case Exception::UndefinedInstruction:
    case Exception::DecodeError:
      kind = Fault::Kind::Undefined;
      break;
    case Exception::UnpredictableInstruction:
      kind = Fault::Kind::Unpredictable;
      break;
    case Exception::Breakpoint:
      kind = Fault::Kind::BreakpointInstruction;
      break;
    case Exception::NoExecuteFault:
      kind = Fault::Kind::Fetch;
      break;
    default:
      return;  // hints: nothing to do for one core's thread in user mode
  }
  if (fault_.kind == Fault::Kind::None) {
    fault_.kind = kind;
    fault_.pc = pc;
    fault_.address = pc;
    fault_.mapped = memory_.isMapped(pc);
  }
  jit_->HaltExecution(kFaultHalt);
}

void Cpu::AddTicks(uint64_t ticks) {
  executed_ += ticks;
}

uint64_t Cpu::GetTicksRemaining() {
  return budget_ > executed_ ? budget_ - executed_ : 0;
}

}  // namespace quill::sim::arm
