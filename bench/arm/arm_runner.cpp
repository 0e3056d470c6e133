// The ARM runner against references, side by side in one run:
//   - the compute loop (bench/arm/apps) as a console app under the runner, and as a bare Linux
//     executable under Debian's qemu-arm (-cpu arm11mpcore): instructions per second;
//   - one printf of a mebibyte on the console: the host build and the console build under the
//     runner, each a process of its own;
//   - the runner's start-up: a run that ends at once, in this process (from where quill-run's
//     main starts the run to the end, without the dynamic loader), and the touch app ending at
//     frame 1 as a process of its own;
//   - the spine example (threads on both cores contending for locks): whole runs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/arm/run_arm.h"

namespace {

using quill::sim::RunOptions;
using quill::sim::arm::ArmRunStats;
using quill::sim::arm::readElfImage;
using quill::sim::arm::runArmProcess;

// 2.2 billion instructions: long enough that neither side's start-up weighs much.
constexpr unsigned kRounds = 200'000'000;

// What the console app said about its loop: the tick it moved (its instructions and one kernel
// call) and the checksum.
struct LoopReport {
  uint64_t instructions = 0;
  unsigned checksum = 0;
};
LoopReport gLoop;

bool runInProcess(benchmark::State& state, const char* elf, const std::vector<std::string>& args,
                  ArmRunStats& total, std::vector<std::string>* debug = nullptr) {
  std::string error;
  const auto image = readElfImage(elf, error);
  if (!image) {
    state.SkipWithError(error.c_str());
    return false;
  }
  std::vector<std::string> said;
  RunOptions options;
  options.args = args;
  options.args.insert(options.args.begin(), elf);  // the app's own path first, as a loader's
  options.debugOutput = debug ? debug : &said;
  for (auto _ : state) {
    ArmRunStats stats;
    const auto result = runArmProcess(*image, options, &stats);
    if (result.status != quill::sim::kEnded) {
      state.SkipWithError(result.message.c_str());
      return false;
    }
    total.instructions += stats.instructions;
    total.kernelCalls += stats.kernelCalls;
  }
  return true;
}

// Runs `command` (output discarded); its exit status, or -1 when it did not exit.
int shell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveFiles(benchmark::State& state, std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (!std::filesystem::exists(path)) {
      state.SkipWithError((std::string("missing: ") + path).c_str());
      return false;
    }
  }
  return true;
}

void ComputeLoopUnderTheRunner(benchmark::State& state) {
  ArmRunStats total;
  std::vector<std::string> debug;
  if (!runInProcess(state, COMPUTE_ELF, {std::to_string(kRounds)}, total, &debug)) return;
  unsigned long long ticks = 0;
  if (debug.empty() ||
      std::sscanf(debug.back().c_str(), "compute: %*u rounds, checksum %x, %llu ticks",
                  &gLoop.checksum, &ticks) != 2) {
    state.SkipWithError("the compute app did not report its loop");
    return;
  }
  gLoop.instructions = ticks - 268;  // less the second tick reading's kernel call
  state.counters["instructions_per_second"] =
      benchmark::Counter(static_cast<double>(total.instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(ComputeLoopUnderTheRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare executable runs the very loop, so its instructions are the loop's as the runner
// counted them.
void ComputeLoopUnderQemu(benchmark::State& state) {
  if (!haveFiles(state, {QEMU_ARM, WORK_BARE_ELF})) return;
  if (gLoop.instructions == 0) {
    state.SkipWithError("run ComputeLoopUnderTheRunner first: it counts the loop's instructions");
    return;
  }
  const std::string command = std::string(QEMU_ARM) + " -cpu arm11mpcore " + WORK_BARE_ELF +
                              " compute " + std::to_string(kRounds);
  for (auto _ : state) {
    if (shell(command) != static_cast<int>(gLoop.checksum & 0xFF)) {
      state.SkipWithError("qemu-arm's checksum differs from the runner's");
      return;
    }
  }
  state.counters["instructions_per_second"] = benchmark::Counter(
      static_cast<double>(gLoop.instructions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ComputeLoopUnderQemu)->Unit(benchmark::kMillisecond)->UseRealTime();

void timeProcess(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (shell(command) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
}

void MebibytePrintfHostBuild(benchmark::State& state) {
  timeProcess(state, MEGABYTE_HOST);
}
BENCHMARK(MebibytePrintfHostBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void MebibytePrintfUnderTheRunner(benchmark::State& state) {
  if (!haveFiles(state, {MEGABYTE_ELF})) return;
  timeProcess(state, std::string(QUILL_RUN) + " " + MEGABYTE_ELF);
}
BENCHMARK(MebibytePrintfUnderTheRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartupInProcess(benchmark::State& state) {
  ArmRunStats total;
  runInProcess(state, CORES_ELF, {}, total);
}
BENCHMARK(StartupInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartupTouchAppToFrameOne(benchmark::State& state) {
  if (!haveFiles(state, {TOUCHPOS_ELF})) return;
  timeProcess(state, std::string(QUILL_RUN) + " " + TOUCHPOS_ELF + " --frames 1");
}
BENCHMARK(StartupTouchAppToFrameOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void SpineUnderTheRunner(benchmark::State& state) {
  ArmRunStats total;
  if (!runInProcess(state, QUILL_SPINE_ELF, {}, total)) return;
  state.counters["kernel_calls"] =
      benchmark::Counter(static_cast<double>(total.kernelCalls), benchmark::Counter::kIsRate);
  state.counters["instructions"] =
      benchmark::Counter(static_cast<double>(total.instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(SpineUnderTheRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
