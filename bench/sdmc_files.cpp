// A 16 MiB file on the SD card written and read through fwrite and fread in 64 KiB pieces, as
// the process does it (the runtime library's device, the file-system service, the card's host
// folder), against the host's own write and read of the same file, in the same run, on the same
// disk. The goal: the card within 2 times of the host.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <3ds/sdmc.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include <string>

#include "bench/support/process_main.h"
#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "sim/services/fs_user.h"
#include "tests/support/guest.h"

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kFile = 16 * 1024 * 1024;
constexpr char kCardPath[] = "sdmc:/bench.bin";

// In the process's data, so the platform may be handed it.
char gPiece[kPiece];

// The same file, as the host names it.
std::string hostPath() {
  const auto* fs = static_cast<quill::sim::FsUserService*>(
      quill::sim::HostThreadBackend::currentKernel()->findService("fs:USER"));
  return fs->card().folder() + "/bench.bin";
}

// The simulator ends a run whose threads make no kernel call for seconds of wall time; each
// case makes one before it measures.
void showSignOfLife() {
  svcGetSystemTick();
}

// Writes the file through the card, as the process does.
void writeThroughCard() {
  FILE* f = fopen(kCardPath, "wb");
  for (size_t done = 0; done < kFile; done += kPiece) fwrite(gPiece, 1, kPiece, f);
  fclose(f);
}

void BM_CardWrite(benchmark::State& state) {
  showSignOfLife();
  quill::test::AppMemory app;
  for (auto _ : state) writeThroughCard();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFile));
}
BENCHMARK(BM_CardWrite)->Unit(benchmark::kMillisecond);

void BM_HostWrite(benchmark::State& state) {
  showSignOfLife();
  const std::string path = hostPath();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (size_t done = 0; done < kFile; done += kPiece)
      benchmark::DoNotOptimize(write(fd, gPiece, kPiece));
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFile));
}
BENCHMARK(BM_HostWrite)->Unit(benchmark::kMillisecond);

void BM_CardRead(benchmark::State& state) {
  showSignOfLife();
  quill::test::AppMemory app;
  writeThroughCard();
  for (auto _ : state) {
    FILE* f = fopen(kCardPath, "rb");
    size_t total = 0;
    while (const size_t n = fread(gPiece, 1, kPiece, f)) total += n;
    fclose(f);
    if (total != kFile) state.SkipWithError("the card's file is not whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFile));
}
BENCHMARK(BM_CardRead)->Unit(benchmark::kMillisecond);

void BM_HostRead(benchmark::State& state) {
  showSignOfLife();
  {
    quill::test::AppMemory app;
    writeThroughCard();
  }
  const std::string path = hostPath();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    while (const ssize_t n = read(fd, gPiece, kPiece)) {
      if (n < 0) break;
      total += static_cast<size_t>(n);
    }
    close(fd);
    if (total != kFile) state.SkipWithError("the host's file is not whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFile));
}
BENCHMARK(BM_HostRead)->Unit(benchmark::kMillisecond);

}  // namespace

// On the run's own card (an empty folder of its own), with the SD card device up.
int main(int argc, char** argv) {
  return quill::bench::runInProcess(
      argc, argv, {}, [] { return srvInit() == 0 && sdmcInit() == 0; },
      [] {
        sdmcExit();
        srvExit();
      });
}
