// Headless speed of the touch app: frames per second of virtual time over a long script (a
// touch moving every few frames, a HOME press and return, START at the end), as a user runs it:
// the whole process, host build and console build under the ARM runner.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kFrames = 6000;

std::string writeScript() {
  const auto path = std::filesystem::temp_directory_path() / "quill_touchpos_frames.script";
  std::ofstream script(path);
  for (int frame = 2; frame < kFrames; frame += 7) {
    if (frame == 2998) script << "3000 home\n3030 resume\n";
    if (frame < 2998 || frame > 3030)
      script << frame << " touch " << (frame * 13) % 320 << " " << (frame * 7) % 240 << "\n";
  }
  script << kFrames << " press START\n";
  return path.string();
}

void runFrames(benchmark::State& state, const std::string& command) {
  if (command.find(".elf") != std::string::npos && !std::filesystem::exists(TOUCHPOS_ELF)) {
    state.SkipWithError("the arm build is absent");
    return;
  }
  const std::string line = command + " --script " + writeScript() + " >/dev/null 2>&1";
  for (auto _ : state) {
    const int status = std::system(line.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(("failed: " + line).c_str());
      return;
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void HostBuild(benchmark::State& state) {
  runFrames(state, TOUCHPOS);
}
BENCHMARK(HostBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConsoleBuildUnderTheRunner(benchmark::State& state) {
  runFrames(state, std::string(QUILL_RUN) + " " + TOUCHPOS_ELF);
}
BENCHMARK(ConsoleBuildUnderTheRunner)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
