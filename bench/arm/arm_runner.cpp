// The ARM runner on the spine example (two cores contending for locks): whole runs per second,
// and the kernel calls and instructions the emulator gets through per second of run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "sim/arm/run_arm.h"

namespace {

void SpineUnderTheRunner(benchmark::State& state) {
  std::string error;
  const auto image = quill::sim::arm::readElfImage(QUILL_SPINE_ELF, error);
  if (!image) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::string> debug;
  quill::sim::RunOptions options;
  options.debugOutput = &debug;
  quill::sim::arm::ArmRunStats total;
  for (auto _ : state) {
    quill::sim::arm::ArmRunStats stats;
    const auto result = quill::sim::arm::runArmProcess(*image, options, &stats);
    if (result.status != quill::sim::kEnded) state.SkipWithError(result.message.c_str());
    total.instructions += stats.instructions;
    total.kernelCalls += stats.kernelCalls;
  }
  state.counters["kernel_calls"] =
      benchmark::Counter(static_cast<double>(total.kernelCalls), benchmark::Counter::kIsRate);
  state.counters["instructions"] =
      benchmark::Counter(static_cast<double>(total.instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(SpineUnderTheRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
