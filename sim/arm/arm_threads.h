// Runs each simulated thread of an ARM process on its own CPU emulator engine (Unicorn), on a
// host thread of its own.
//
// Principle of operation
//
// An engine maps every region of the process's memory onto the very host pages the kernel
// uses, at the same addresses and with the same permissions, so the app, the kernel and the
// services see one memory. It executes only while it holds the process's CpuLock (cpu_lock.h),
// and lets it go around anything that needs the kernel, all of which happens inside the
// emulator's hooks, which resume the emulator where it was:
//   - kernel calls: `svc` raises interrupt 2 with the PC past the instruction, whose immediate
//     is the call number; r0..r7 go to Kernel::svc as the register frame and come back with its
//     outputs;
//   - preemption: the kernel counts the threads it readies; when the count moved, the next
//     block of instructions starts with a preemption point, so a higher-priority thread takes
//     the core within one block;
//   - turns: after a quantum of blocks, an engine waiting for the CPU gets it.
// Taking the CPU back, an engine brings its mappings up to date when they changed meanwhile.
// The emulator is stopped (from the engine's own hooks only) when the thread ends, the run is
// over, or it faults; a fault ends the run with a report (Kernel::crashed).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/arm/cpu_lock.h"
#include "sim/kernel/kernel.h"

namespace quill::sim::arm {

// Where the main thread returns to when the app returns to the loader: never mapped, so the
// engine sees the jump there as the loader taking control back.
constexpr uint32_t kLoaderReturn = 0x1E7FF000;

struct ArmRunStats {
  uint64_t instructions = 0;  // counted by blocks, so an approximation from above
  uint64_t kernelCalls = 0;
};

class ArmThreadBackend final : public ThreadBackend {
 public:
  // The main thread starts on `mainStackTop` (the loader's stack) and returns to
  // kLoaderReturn; when `exitSequence` is set, the code the app ends with is noted there.
  ArmThreadBackend(uint32_t mainStackTop, std::optional<uint32_t> exitSequence);
  ~ArmThreadBackend() override;

  bool launch(Kernel& kernel, const std::shared_ptr<KThread>& t) override;
  void joinAll() override;
  bool validEntry(const GuestMemory& memory, uintptr_t entry) const override;

  std::optional<int> exitCode() const;
  ArmRunStats stats() const;

 private:
  friend class Engine;

  CpuLock cpu_;
  const uint32_t mainStackTop_;
  const std::optional<uint32_t> exitSequence_;
  std::atomic<bool> stopping_{false};
  GuestMemory* memory_ = nullptr;

  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  bool mainLaunched_ = false;
  std::optional<int> exitCode_;
  ArmRunStats stats_;
};

}  // namespace quill::sim::arm
