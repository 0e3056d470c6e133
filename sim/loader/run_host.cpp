// Running the process whose runtime is linked into this host executable.
//
// The loader maps nothing of the image (the host program loader did that), but it loads the
// process's writable data afresh (host_image.h), so every process starts with the runtime and
// the app as the executable holds them, whatever ran before in this host program. It registers
// the image as the process's code and data, fills the parameter block, and calls the entry the
// block names on the simulated main thread, handing it the loader's return function. When the
// run is over it loads the data afresh once more: nothing of the ended process's runtime (its
// heap's bookkeeping among it) outlives the process.
#include <cstring>
#include <ctime>
#include <optional>

#include "sim/host/host_image.h"
#include "sim/host/host_threads.h"
#include "sim/hw/hardware.h"
#include "sim/kernel/address_map.h"
#include "sim/kernel/kernel.h"
#include "sim/loader/param_block.h"
#include "sim/loader/run.h"
#include "sim/services/registry.h"
#include "source/system/host/edge.h"

namespace quill::sim {

namespace {

constexpr int32_t kMainThreadPriority = 0x30;
// Virtual runs start at a fixed date so they repeat exactly: 2026-01-01 00:00 UTC.
constexpr uint64_t kFixedStartMs = 3976214400000ull;
// Milliseconds from 1900-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochMs = 2208988800000ull;

uint64_t startDate(bool realtime) {
  if (!realtime) return kFixedStartMs;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochMs + static_cast<uint64_t>(ts.tv_sec) * 1000 +
         static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// What the app reported as its exit code in the current run.
std::optional<int> gExitCode;

void loaderReturn() {
  HostThreadBackend::enterSimulator();
  Kernel* kernel = HostThreadBackend::currentKernel();
  kernel->endRun(kEnded, "the app returned to the loader");
  HostThreadBackend::leaveCurrent();
}

}  // namespace

RegionSizes regionSizes(Model model) {
  if (model == Model::New) return {0x07C00000, 0x06400000, 0x02000000};
  return {0x04000000, 0x02C00000, 0x01400000};
}

RunResult runProcess(const RunOptions& options) {
  loadFreshProcessData();
  gExitCode.reset();

  KernelConfig config;
  config.regions = regionSizes(options.model);
  config.imageBytes = options.imageBytes;
  config.realtime = options.realtime;
  config.endOnBadAddress = options.endOnBadAddress;
  config.startDateMs = startDate(options.realtime);
  config.trace = options.trace;
  config.kernelLog = options.kernelLog;
  config.debugOutput = options.debugOutput;
  config.eventsPending = options.eventsPending;
  Kernel kernel(config, std::make_unique<HostThreadBackend>());
  addHostImage(kernel.process().memory.guest());
  Hardware hardware(kernel);
  registerServices(kernel, options, hardware);
  if (options.attachHardware) options.attachHardware(hardware);

  if (!options.plain) {
    std::vector<std::pair<std::string, uint32_t>> services;
    for (const std::string& name : options.handOver)
      services.emplace_back(name, kernel.createHandOverHandle());
    LoaderPage page;
    if (!writeLoaderPage(reinterpret_cast<uint8_t*>(uintptr_t{addr::kLoaderPage}),
                         addr::kLoaderPage, addr::kLoaderPageSize, services, options.args, page)) {
      return {kUsage, "the argument list does not fit the loader's page"};
    }
    fillParamBlock(__quill_param_block, options, page);
  }

  const uintptr_t entry = __quill_param_block[0];
  kernel.createMainThread(entry, reinterpret_cast<uintptr_t>(&loaderReturn), kMainThreadPriority);
  hardware.start();
  kernel.start();
  const RunEnd end = kernel.waitForEnd();
  kernel.shutdown();
  if (options.runEnded) options.runEnded(hardware);
  loadFreshProcessData();
  RunResult result{end.status, end.message};
  if (end.status == kEnded) {
    result.exitCode = gExitCode;
    // Only an orderly end says anything about leaks: a crash leaves everything open.
    const std::vector<std::string> leaks = kernel.reportLeakedHandles();
    if (options.failOnLeak && !leaks.empty()) {
      result.status = kLeak;
      result.message = "the process left " + std::to_string(leaks.size()) + " handle(s) open:";
      for (const std::string& leak : leaks) result.message += " " + leak;
    }
  }
  return result;
}

}  // namespace quill::sim

// Called on the app's thread by its exit sequence; it only takes note.
extern "C" void __quill_host_exit_code(int code) {
  quill::sim::gExitCode = code;
}
