#include "sim/arm/arm_threads.h"

#include <unicorn/unicorn.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "sim/kernel/address_map.h"
#include "sim/kernel/run_status.h"

namespace quill::sim::arm {

namespace {

constexpr uint32_t kUserMode = 0x10;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kVfpEnabled = 0x40000000;  // FPEXC.EN: without it every VFP instruction faults
constexpr uint32_t kSvcInterrupt = 2;
constexpr uint32_t kPrefetchAbort = 3;
constexpr uint32_t kDataAbort = 4;
// Blocks an engine runs before it gives a waiting engine its turn.
constexpr uint32_t kBlocksPerTurn = 2000;

uint32_t ucProt(uint32_t perm) {
  return ((perm & kPermRead) ? uint32_t{UC_PROT_READ} : 0u) |
         ((perm & kPermWrite) ? uint32_t{UC_PROT_WRITE} : 0u) |
         ((perm & kPermExecute) ? uint32_t{UC_PROT_EXEC} : 0u);
}

std::string hex8(uint64_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx64, v);
  return text;
}

// ldrex/strex and their byte, halfword and doubleword forms (ARM encoding).
bool isExclusive(uint32_t insn) {
  return (insn & 0x0F8000F0u) == 0x01800090u;
}

}  // namespace

// One simulated thread's engine and the loop around it (see arm_threads.h).
class Engine {
 public:
  Engine(ArmThreadBackend& backend, Kernel& kernel, KThread& thread, bool isMain)
      : backend_(backend), kernel_(kernel), thread_(thread), isMain_(isMain) {}
  ~Engine() {
    if (uc_) uc_close(uc_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Sets the emulator up; false when it cannot be. Done before the thread first gets its
  // core, so setting up a new thread's engine (tens of milliseconds) overlaps with others'
  // execution instead of holding its core.
  bool open();
  // Runs the thread from its entry; with `opened` false, only reports that it cannot.
  void run(bool opened);

 private:
  enum class Stop { None, Exit, Fault };

  void setUpRegisters();
  void syncMappings();
  template <typename Work>
  auto withoutCpu(Work work);
  bool kernelCall();
  bool handleStop(uc_err err, uint32_t pc);
  void loaderReturn();
  void crash(const std::string& what, uint32_t pc, bool showInstruction, bool blockStart = false);
  std::string describeAbort(uint32_t pc);
  uint32_t reg(int id);

  static void onInterrupt(uc_engine* uc, uint32_t intno, void* self);
  static void onBlock(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static bool onInvalidMemory(uc_engine* uc, uc_mem_type type, uint64_t address, int size,
                              int64_t value, void* self);
  static void onExitSequence(uc_engine* uc, uint64_t address, uint32_t size, void* self);

  void stop(Stop why) {
    stop_ = why;
    uc_emu_stop(uc_);
  }

  ArmThreadBackend& backend_;
  Kernel& kernel_;
  KThread& thread_;
  const bool isMain_;
  uc_engine* uc_ = nullptr;
  Stop stop_ = Stop::None;
  uint32_t interrupt_ = 0;
  uc_mem_type memFault_{};
  uint64_t memFaultAddress_ = 0;
  bool memFaulted_ = false;
  uint64_t epoch_ = ~uint64_t{0};
  uint64_t seenReadies_ = 0;
  uint32_t blocks_ = 0;
  std::vector<std::pair<uint64_t, size_t>> mapped_;
  ArmRunStats stats_;
};

bool Engine::open() {
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_) != UC_ERR_OK) return false;
  // The console's ARM11: ARMv6K, so an ARMv7 instruction is undefined here as there.
  if (uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_11MPCORE) != UC_ERR_OK) return false;
  uc_hook hook;
  bool ok = uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1,
                        0) == UC_ERR_OK &&
            uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0) ==
                UC_ERR_OK &&
            uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&onInvalidMemory),
                        this, 1, 0) == UC_ERR_OK;
  if (ok && backend_.exitSequence_) {
    const uint64_t at = *backend_.exitSequence_;
    ok = uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onExitSequence), this, at,
                     at) == UC_ERR_OK;
  }
  return ok;
}

uint32_t Engine::reg(int id) {
  uint32_t v = 0;
  uc_reg_read(uc_, id, &v);
  return v;
}

// A created thread starts at its entry with its argument in r0 on the stack it was given; the
// main thread is called by the loader like a function, on the loader's stack.
void Engine::setUpRegisters() {
  const uint32_t cpsr = kUserMode, fpexc = kVfpEnabled;
  const uint32_t r0 = isMain_ ? 0 : static_cast<uint32_t>(thread_.arg);
  const uint32_t sp = isMain_ ? backend_.mainStackTop_ : static_cast<uint32_t>(thread_.stackTop);
  const uint32_t lr = isMain_ ? kLoaderReturn : 0;
  uc_reg_write(uc_, UC_ARM_REG_CPSR, &cpsr);
  uc_reg_write(uc_, UC_ARM_REG_FPEXC, &fpexc);
  uc_reg_write(uc_, UC_ARM_REG_R0, &r0);
  uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
  uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
  // The user read-only thread ID register (c13, c0, 3) holds the local storage page.
  uc_arm_cp_reg tid{};
  tid.cp = 15;
  tid.crn = 13;
  tid.crm = 0;
  tid.opc1 = 0;
  tid.opc2 = 3;
  tid.val = thread_.tls;
  uc_reg_write(uc_, UC_ARM_REG_CP_REG, &tid);
}

// Called with the CPU held, so the record of regions stands still (cpu_lock.h).
void Engine::syncMappings() {
  const uint64_t epoch = backend_.cpu_.epoch();
  if (epoch == epoch_) return;
  epoch_ = epoch;
  for (const auto& [base, size] : mapped_) uc_mem_unmap(uc_, base, size);
  mapped_.clear();
  for (const auto& [base, region] : backend_.memory_->regions()) {
    if (region.base % addr::kPageSize != 0 || region.size % addr::kPageSize != 0) continue;
    if (uc_mem_map_ptr(uc_, region.base, region.size, ucProt(region.perm),
                       reinterpret_cast<void*>(region.base)) == UC_ERR_OK) {
      mapped_.emplace_back(region.base, region.size);
    }
  }
}

void Engine::run(bool opened) {
  if (!opened) {
    kernel_.crashed(
        thread_, "simulator: cannot set up the CPU emulator for th=" + std::to_string(thread_.id));
    return;
  }
  setUpRegisters();
  auto pc = static_cast<uint32_t>(thread_.entry);
  CpuLock& cpu = backend_.cpu_;
  cpu.lock();
  seenReadies_ = kernel_.readyCount();
  for (;;) {
    syncMappings();
    stop_ = Stop::None;
    memFaulted_ = false;
    const bool thumb = reg(UC_ARM_REG_CPSR) & kThumbBit;
    const uc_err err = uc_emu_start(uc_, pc | (thumb ? 1u : 0u), kLoaderReturn, 0, 0);
    pc = reg(UC_ARM_REG_PC);
    if (!handleStop(err, pc)) break;
  }
  cpu.unlock();
  std::lock_guard lk(backend_.mutex_);
  backend_.stats_.instructions += stats_.instructions;
  backend_.stats_.kernelCalls += stats_.kernelCalls;
}

// What the loop does once the emulator stopped; false when the thread is done. The CPU is
// held on entry and on return.
bool Engine::handleStop(uc_err err, uint32_t pc) {
  switch (stop_) {
    case Stop::Exit:
      return false;
    case Stop::Fault:
      crash(describeAbort(pc), pc, true);
      return false;
    case Stop::None:
      break;
  }
  if (err == UC_ERR_OK) {
    if (pc == kLoaderReturn) {
      loaderReturn();
      return false;
    }
    return true;  // stopped without a reason of ours: carry on where it stopped
  }
  if (memFaulted_ && memFault_ == UC_MEM_FETCH_UNMAPPED && memFaultAddress_ == kLoaderReturn) {
    loaderReturn();
    return false;
  }
  std::string what;
  bool fetch = false;
  if (err == UC_ERR_INSN_INVALID) {
    what = "undefined instruction";
  } else if (memFaulted_) {
    const std::string at = hex8(memFaultAddress_);
    switch (memFault_) {
      case UC_MEM_READ_UNMAPPED:
        what = "read of " + at + " (not mapped)";
        break;
      case UC_MEM_WRITE_UNMAPPED:
        what = "write to " + at + " (not mapped)";
        break;
      case UC_MEM_FETCH_UNMAPPED:
        what = "instruction fetch from " + at + " (not mapped)";
        fetch = true;
        break;
      case UC_MEM_WRITE_PROT:
        what = "write to " + at + " (read-only)";
        break;
      case UC_MEM_READ_PROT:
        what = "read of " + at + " (not readable)";
        break;
      case UC_MEM_FETCH_PROT:
        what = "instruction fetch from " + at + " (not executable)";
        fetch = true;
        break;
      default:
        what = std::string("memory access fault: ") + uc_strerror(err);
    }
  } else {
    what = std::string("CPU emulator error: ") + uc_strerror(err);
  }
  // For a data access the emulator names the start of the block holding it, not the access.
  crash(what, fetch ? static_cast<uint32_t>(memFaultAddress_) : pc, !fetch, memFaulted_ && !fetch);
  return false;
}

// Lets the CPU go while `work` (which needs the kernel) runs, then takes it back and brings the
// mappings up to date: another engine may have run, and the memory may have changed.
template <typename Work>
auto Engine::withoutCpu(Work work) {
  backend_.cpu_.unlock();
  auto result = work();
  backend_.cpu_.lock();
  syncMappings();
  return result;
}

bool Engine::kernelCall() {
  const uint32_t pc = reg(UC_ARM_REG_PC);
  uint32_t number = 0;
  if (reg(UC_ARM_REG_CPSR) & kThumbBit) {
    uint16_t insn = 0;
    uc_mem_read(uc_, pc - 2, &insn, sizeof insn);
    number = insn & 0xFFu;
  } else {
    uint32_t insn = 0;
    uc_mem_read(uc_, pc - 4, &insn, sizeof insn);
    number = insn & 0x00FFFFFFu;
  }
  static constexpr int kIds[8] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3,
                                  UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7};
  uint32_t words[8];
  for (int i = 0; i < 8; ++i) uc_reg_read(uc_, kIds[i], &words[i]);
  Registers regs{};
  for (int i = 0; i < 8; ++i) regs.r[i] = words[i];
  ++stats_.kernelCalls;
  if (withoutCpu([&] { return kernel_.svc(number, regs); }) == SvcOutcome::ExitThread) return false;
  for (int i = 0; i < 8; ++i) {
    words[i] = regs.word(i);
    uc_reg_write(uc_, kIds[i], &words[i]);
  }
  return true;
}

void Engine::loaderReturn() {
  withoutCpu([&] {
    kernel_.endRun(kEnded, "the app returned to the loader");
    return true;
  });
}

std::string Engine::describeAbort(uint32_t pc) {
  switch (interrupt_) {
    case 1:
      return "undefined instruction";
    case kPrefetchAbort:
      return "prefetch abort";
    case kDataAbort: {
      uint32_t insn = 0;
      uc_mem_read(uc_, pc, &insn, sizeof insn);
      if (!(reg(UC_ARM_REG_CPSR) & kThumbBit) && isExclusive(insn)) {
        const int base = static_cast<int>((insn >> 16) & 0xFu);
        return "unaligned exclusive access to " + hex8(reg(UC_ARM_REG_R0 + base));
      }
      return "data abort";
    }
    default:
      return "CPU exception " + std::to_string(interrupt_);
  }
}

// The report names the thread, the fault, the PC and the bytes of the instruction there.
void Engine::crash(const std::string& what, uint32_t pc, bool showInstruction, bool blockStart) {
  char text[200];
  std::snprintf(text, sizeof text, "crash: th=%u (core %d, priority 0x%x): %s, %s0x%08x",
                thread_.id, thread_.core, static_cast<unsigned>(thread_.priority), what.c_str(),
                blockStart ? "in the block of instructions at " : "at ", pc);
  std::string report = text;
  uint8_t bytes[4];
  const size_t n = (reg(UC_ARM_REG_CPSR) & kThumbBit) ? 2 : 4;
  if (showInstruction && uc_mem_read(uc_, pc, bytes, n) == UC_ERR_OK) {
    report += " (instruction bytes";
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(text, sizeof text, " %02x", bytes[i]);
      report += text;
    }
    report += ")";
  }
  withoutCpu([&] {
    kernel_.crashed(thread_, report);
    return true;
  });
}

// A kernel call is made right here, and the emulator resumes past the `svc`.
void Engine::onInterrupt(uc_engine*, uint32_t intno, void* self) {
  auto* e = static_cast<Engine*>(self);
  e->interrupt_ = intno;
  if (intno != kSvcInterrupt) {
    e->stop(Stop::Fault);
  } else if (!e->kernelCall()) {
    e->stop(Stop::Exit);
  }
}

void Engine::onBlock(uc_engine*, uint64_t, uint32_t size, void* self) {
  auto* e = static_cast<Engine*>(self);
  e->stats_.instructions += size / 4;
  if (e->backend_.stopping_.load(std::memory_order_relaxed)) {
    e->stop(Stop::Exit);
    return;
  }
  // Turns and preemptions happen inside the hook: the block has not started, and stopping the
  // emulator from here would not always resume it at the block's first instruction.
  const uint64_t readies = e->kernel_.readyCount();
  if (readies != e->seenReadies_) {
    e->seenReadies_ = readies;
    if (e->withoutCpu([&] { return e->kernel_.preemptionPoint(); }) == SvcOutcome::ExitThread)
      e->stop(Stop::Exit);
    return;
  }
  if (++e->blocks_ >= kBlocksPerTurn) {
    e->blocks_ = 0;
    if (e->backend_.cpu_.contended()) e->withoutCpu([] { return true; });
  }
}

bool Engine::onInvalidMemory(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t,
                             void* self) {
  auto* e = static_cast<Engine*>(self);
  e->memFaulted_ = true;
  e->memFault_ = type;
  e->memFaultAddress_ = address;
  return false;
}

void Engine::onExitSequence(uc_engine* uc, uint64_t, uint32_t, void* self) {
  auto* e = static_cast<Engine*>(self);
  int32_t code = 0;
  uc_reg_read(uc, UC_ARM_REG_R0, &code);
  std::lock_guard lk(e->backend_.mutex_);
  e->backend_.exitCode_ = code;
}

ArmThreadBackend::ArmThreadBackend(uint32_t mainStackTop, std::optional<uint32_t> exitSequence)
    : mainStackTop_(mainStackTop), exitSequence_(exitSequence) {}

ArmThreadBackend::~ArmThreadBackend() {
  joinAll();
}

bool ArmThreadBackend::validEntry(const GuestMemory& memory, uintptr_t entry) const {
  return entry % 4 == 0 && memory.accessible({entry}, 4, kPermExecute);
}

bool ArmThreadBackend::launch(Kernel& kernel, const std::shared_ptr<KThread>& t) {
  std::lock_guard lk(mutex_);
  if (!memory_) {
    memory_ = &kernel.process().memory.guest();
    memory_->setMappingGuard(&cpu_);
  }
  const bool isMain = !mainLaunched_;
  mainLaunched_ = true;
  threads_.emplace_back([this, &kernel, t, isMain] {
    Engine engine(*this, kernel, *t, isMain);
    const bool opened = engine.open();
    kernel.runThread(*t, [&] { engine.run(opened); });
  });
  return true;
}

void ArmThreadBackend::joinAll() {
  stopping_ = true;
  std::vector<std::thread> threads;
  {
    std::lock_guard lk(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  // Nothing executes any more: the memory may change without asking.
  if (memory_) memory_->setMappingGuard(nullptr);
  memory_ = nullptr;
}

std::optional<int> ArmThreadBackend::exitCode() const {
  std::lock_guard lk(mutex_);
  return exitCode_;
}

ArmRunStats ArmThreadBackend::stats() const {
  std::lock_guard lk(mutex_);
  return stats_;
}

}  // namespace quill::sim::arm
