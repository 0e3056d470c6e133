// The console's ARM11 MPCore as the runner executes it: one instance of Debian's ARM
// recompiler (dynarmic, A32 at ARMv6K, so an ARMv7 instruction is undefined here as there),
// in user mode with VFP, shared by every simulated thread of both cores: the machine
// (machine.h) loads a thread's context, runs it for a budget of instructions, and loads
// another.
//
// Principle of operation
//
// run() executes the loaded context until its budget of instructions is spent (the
// recompiler checks it between blocks of straight-line code, so a run may go a few
// instructions past it; while a watchpoint is set it steps instead, and ends near the same
// instruction: stepThrough()), or it stops at an instruction the machine must see to:
//   - a kernel call: the recompiler's callback only notes the `svc` and halts, and run()
//     returns with the PC past it, so the kernel is called from outside the recompiler and
//     another thread may use the CPU while this one waits;
//   - a breakpoint, in ARM or Thumb code: fetches of instructions go through MemoryReadCode(),
//     which shows the recompiler an `svc` with an immediate no kernel call has where a
//     breakpoint is set; stepOver() then executes the instruction really there;
//   - a fault, at the exact instruction: undefined instructions, `bkpt` and fetches outside
//     executable memory come from the recompiler with their PC; data accesses the fast path
//     cannot make come back through the memory callbacks here, which note the fault and halt,
//     and the recompiler checks for that halt after each such access.
// Memory is the mirror's view (memory_mirror.h). An access comes to the callbacks here when
// the view refused it, when a watchpoint took its page out of the view, or when it is
// exclusive (the recompiler hands those back always, and the mirror tells which: reach()).
// Refused accesses fault; watched ones stop at a watchpoint that covers them or are made
// through the host's own mapping; exclusive ones are made here after the checks the ARM11
// makes (an unaligned exclusive access faults; on a page watched for reads a plain load and a
// load-exclusive look alike, so there the store-exclusive that follows faults instead).
//
// The exclusive state is cleared whenever the thread may have been overtaken: another context
// loaded, or the machine saying that something else ran (breakReservation(): the kernel, the
// other core, a deadline), as the console's kernel clears it on every switch. A debugger's stop
// is none of those: a store-exclusive that a watchpoint stopped has had its reservation taken
// by the recompiler already, so the CPU holds it, and makes the store itself when the thread
// goes on from there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <dynarmic/interface/A32/a32.h>
#include <dynarmic/interface/A32/config.h>
#include <dynarmic/interface/A32/context.h>
#include <dynarmic/interface/exclusive_monitor.h>

#include "sim/arm/cp15.h"
#include "sim/arm/memory_mirror.h"
#include "sim/arm/watch.h"

namespace quill::sim::arm {

// What a thread has on the CPU while it does not run: its registers and its thread ID words.
struct CpuContext {
  Dynarmic::A32::Context regs;
  uint32_t threadIdReadOnly = 0;
  uint32_t threadIdReadWrite = 0;
};

struct Fault {
  enum class Kind {
    None,
    Undefined,
    Unpredictable,
    BreakpointInstruction,
    Fetch,  // an instruction fetch outside executable memory, at `address`
    Read,
    Write,
    UnalignedExclusive,
  };
  Kind kind = Kind::None;
  uint32_t pc = 0;
  uint32_t address = 0;  // of the access; the PC for a fetch
  bool mapped = false;   // whether `address` is process memory at all
};

class Cpu final : private Dynarmic::A32::UserCallbacks {
 public:
  struct Stop {
    enum class Why { Budget, KernelCall, Breakpoint, Watchpoint, Fault };
    Why why = Why::Budget;
    uint64_t executed = 0;  // instructions, including the one it stopped at
    uint32_t call = 0;      // the kernel call's number
    Fault fault;
    uint32_t watched = 0;  // the address a watchpoint caught, before its instruction ran
    WatchKind watchKind = WatchKind::Access;
  };

  explicit Cpu(MemoryMirror& memory);
  ~Cpu() override;
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // A fresh context: user mode, ARM state, VFP in its reset state.
  static CpuContext initialContext(uint32_t pc, uint32_t sp, uint32_t lr, uint32_t r0,
                                   uint32_t threadStorage);

  // Makes `context` the one that runs, saving the one that ran.
  void load(CpuContext& context);
  // Forgets `context` (its thread is gone) if it is loaded.
  void unload(const CpuContext& context);
  // The registers of `context`, live on the CPU when it is loaded.
  std::array<uint32_t, 16>& registers(CpuContext& context);
  bool thumb(CpuContext& context);

  // Runs the loaded context for about `budget` instructions (at least one).
  Stop run(uint64_t budget);
  // Executes exactly one instruction of the loaded context.
  Stop step();
  // At a breakpoint: executes the instruction really there, and only it.
  Stop stepOver();
  void setBreakpoint(uint32_t address);
  void clearBreakpoint(uint32_t address);
  bool breakpointAt(uint32_t address) const { return breakpoints_.contains(address); }
  // Stops before any access of `kind` to [address, address + length): the pages it lies in
  // leave the recompiler's view, so every access there comes through the callbacks here.
  void setWatchpoint(uint32_t address, uint32_t length, WatchKind kind, bool on);
  // Something other than the loaded context ran, or may have: its reservation is gone.
  void breakReservation();
  // The whole register state of `context`, live or saved, for a debugger to read and change.
  Dynarmic::A32::Context state(CpuContext& context);
  void setState(CpuContext& context, const Dynarmic::A32::Context& state);
  // Code at [address, address + size) changed under the recompiler's translations.
  void codeChanged(uint32_t address, uint32_t size) { jit_->InvalidateCacheRange(address, size); }

 private:
  void start(uint64_t budget);
  Stop finish();
  void stepThrough();
  uint64_t instructionsBetween(uint32_t from, uint32_t to) const;
  void fault(Fault::Kind kind, uint32_t address);
  bool watchHit(uint32_t addr, uint32_t size, WatchKind kind);
  bool storeHeldExclusive();
  uint32_t withThumbBreakpoints(uint32_t vaddr, uint32_t word) const;
  template <typename T>
  T read(uint32_t addr);
  template <typename T>
  void write(uint32_t addr, T value);
  template <typename T>
  bool writeExclusive(uint32_t addr, T value, T expected);

  // The recompiler's callbacks.
  std::optional<uint32_t> MemoryReadCode(uint32_t vaddr) override;
  uint8_t MemoryRead8(uint32_t vaddr) override;
  uint16_t MemoryRead16(uint32_t vaddr) override;
  uint32_t MemoryRead32(uint32_t vaddr) override;
  uint64_t MemoryRead64(uint32_t vaddr) override;
  void MemoryWrite8(uint32_t vaddr, uint8_t value) override;
  void MemoryWrite16(uint32_t vaddr, uint16_t value) override;
  void MemoryWrite32(uint32_t vaddr, uint32_t value) override;
  void MemoryWrite64(uint32_t vaddr, uint64_t value) override;
  bool MemoryWriteExclusive8(uint32_t vaddr, uint8_t value, uint8_t expected) override;
  bool MemoryWriteExclusive16(uint32_t vaddr, uint16_t value, uint16_t expected) override;
  bool MemoryWriteExclusive32(uint32_t vaddr, uint32_t value, uint32_t expected) override;
  bool MemoryWriteExclusive64(uint32_t vaddr, uint64_t value, uint64_t expected) override;
  void InterpreterFallback(uint32_t pc, size_t count) override;
  void CallSVC(uint32_t swi) override;
  void ExceptionRaised(uint32_t pc, Dynarmic::A32::Exception exception) override;
  void AddTicks(uint64_t ticks) override;
  uint64_t GetTicksRemaining() override;

  MemoryMirror& memory_;
  std::shared_ptr<Cp15> cp15_;
  Dynarmic::ExclusiveMonitor monitor_;
  std::unique_ptr<Dynarmic::A32::Jit> jit_;
  CpuContext* loaded_ = nullptr;
  std::set<uint32_t> breakpoints_;
  std::set<Watch> watches_;
  std::map<uint32_t, WatchKind> watchedPages_;
  // stepOver() runs the instruction under a breakpoint: fetches show what is really there.
  bool overBreakpoint_ = false;
  // A store-exclusive a watchpoint stopped, with the reservation the recompiler took from it.
  struct HeldStore {
    uint32_t pc = 0;
    uint32_t address = 0;
    uint64_t expected = 0;
  };
  std::optional<HeldStore> held_;

  // The current run's account.
  uint64_t budget_ = 0;
  uint64_t executed_ = 0;
  bool called_ = false;
  uint32_t call_ = 0;
  Fault fault_;
  std::optional<Watch> watchHit_;
};

}  // namespace quill::sim::arm
