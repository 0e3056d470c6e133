// The machine: every simulated thread of an ARM process, on both simulated cores, run on the
// one host thread that calls run(), on one CPU (cpu.h).
//
// Principle of operation
//
// Time moves in spans, one tick per instruction executed and kKernelCallTicks per kernel call
// (kernel_driven_time.cpp says what the kernel makes of them). A span lasts kTurnTicks, or
// ends sooner at the next deadline. In each span core 0 runs up to the span's end, then core 1
// does, each from its own time: whichever thread the kernel's scheduler has on the core
// executes until the span's end, a kernel call or a fault, and after a kernel call the core
// goes on with whichever thread then holds it. Then the span's deadlines fall due. So both
// cores progress whether or not their threads call the kernel, and since one host thread does
// everything, in an order that depends on nothing but the run itself, the same run gives the
// same trace, byte for byte.
//
// Each simulated thread is a saved context on the CPU and a fiber (fiber.h) on which its
// kernel calls run. At a kernel call the CPU returns to the machine, which resumes the thread's
// fiber with the call. The kernel's code is the host build's: when it makes the thread wait,
// the thread's run token (run_token.h) switches back to the machine, which goes on with the
// thread the scheduler put on the core; once the scheduler gives the thread its core back, the
// machine resumes the fiber, the call returns, and its outputs go into the thread's registers.
//
// Preemption: a thread readied with a higher priority than the thread running on its core
// takes the core at the latest when that core's next turn starts, so within one turn: a
// thread a time-out wakes when the span that ends at its deadline is over; one readied by the
// other core after that core's turn in the span; one readied by a kernel call of the running
// thread itself at the end of that call, as on the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/arm/cpu.h"
#include "sim/arm/fiber.h"
#include "sim/arm/gdb/session.h"
#include "sim/arm/memory_mirror.h"
#include "sim/kernel/kernel.h"

namespace quill::sim::arm {

// Where the main thread returns to when the app returns to the loader: never mapped, so the
// fetch from there is the loader taking control back.
constexpr uint32_t kLoaderReturn = 0x1E7FF000;

// A turn's length: the ticks a core runs before the other core's turn (about 186 us of the
// console's time), and so the longest a thread readied on the other core waits for its core.
constexpr uint64_t kTurnTicks = 50000;

struct ArmRunStats {
  uint64_t instructions = 0;
  uint64_t kernelCalls = 0;
};

class Machine final : public ThreadBackend, public gdb::Target {
 public:
  // The main thread starts on `mainStackTop` (the loader's stack) and returns to
  // kLoaderReturn; when `exitSequence` is set, the code the app ends with is noted there.
  // `realtime`: the kernel's clock follows the wall clock, and instructions take no time.
  Machine(uint32_t mainStackTop, std::optional<uint32_t> exitSequence, bool realtime);
  ~Machine() override;

  bool launch(Kernel& kernel, const std::shared_ptr<KThread>& t) override;
  void joinAll() override;
  bool validEntry(const GuestMemory& memory, uintptr_t entry) const override;
  // Time follows the instructions executed, not the host's CPU time.
  bool spinsTakeTime() const override { return false; }
  MappingObserver* mappingObserver() override { return &memory_; }
  bool drivesTime() const override { return true; }
  std::optional<uint64_t> heldStateDigest() override;

  // The loader's image data, present in the recompiler's view before the app clears it
  // (MemoryMirror::prefault).
  void prefault(uint32_t address, uint32_t size) { memory_.prefault(address, size); }

  // Runs the process from Kernel::start() to the end of the run.
  void run();

  // Hands the run to a debugger: it stops before the app's first instruction, and at every
  // breakpoint, finished step, fault and interrupt, until the client detaches.
  void attach(gdb::Session& debugger) { debugger_ = &debugger; }

  // The debugger's view (gdb/session.h), valid while the machine stands stopped.
  std::vector<uint32_t> threadIds() override;
  std::string describeThread(uint32_t id) override;
  bool readRegisters(uint32_t id, gdb::RegisterFile& out) override;
  bool writeRegisters(uint32_t id, const gdb::RegisterFile& in) override;
  bool readMemory(uint32_t address, void* out, uint32_t len) override;
  bool writeMemory(uint32_t address, const void* in, uint32_t len) override;
  void setBreakpoint(uint32_t address, bool on) override;
  void setWatchpoint(uint32_t address, uint32_t length, WatchKind kind, bool on) override;

  std::optional<int> exitCode() const { return exitCode_; }
  ArmRunStats stats() const { return stats_; }

 private:
  struct Thread;
  struct Span {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t reached = 0;  // the furthest a core got in it: the end cannot move below
  };
  enum class Request { Call, Preempt, Leave };

  bool runCore(int core, Span& span);
  // Each takes the core's time before and returns it after.
  uint64_t handle(Thread& thread, const Cpu::Stop& stop, uint64_t time);
  Cpu::Stop stepOverBreakpoint(Thread& thread);
  uint64_t enterKernel(Thread& thread, uint64_t time);
  void guestLoop(Thread& thread);
  SvcOutcome kernelCall(Thread& thread);
  Thread& threadOf(KThread* t);
  Thread* threadById(uint32_t id);
  std::optional<uint64_t> debugTurn(Thread& thread, uint64_t time);
  void stopForDebugger(Thread& thread, int signal, bool announce, const std::string& reason = "",
                       const std::string& message = "");
  void stopForInterrupt();

  const uint32_t mainStackTop_;
  const std::optional<uint32_t> exitSequence_;
  MemoryMirror memory_;
  Cpu cpu_;
  Kernel* kernel_ = nullptr;
  const bool virtualTime_;
  bool mainLaunched_ = false;
  // Keyed by the kernel's thread id, which grows with each thread created: every walk over the
  // threads (joining them, the debugger's list) goes in creation order, the same on every run.
  std::map<uint32_t, std::unique_ptr<Thread>> threads_;
  uint64_t coreTime_[2] = {0, 0};
  std::optional<int> exitCode_;
  ArmRunStats stats_;

  gdb::Session* debugger_ = nullptr;
  uint64_t spans_ = 0;
  // The thread the debugger steps, and whether its instruction has run.
  std::optional<uint32_t> steppingThread_;
  bool stepRan_ = false;
};

}  // namespace quill::sim::arm
