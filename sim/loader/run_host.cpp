// Running the process whose runtime is linked into this host executable.
//
// The loader maps nothing of the image (the host program loader did that), but it loads the
// process's writable data afresh (host_image.h), so every process starts with the runtime and
// the app as the executable holds them, whatever ran before in this host program. It registers
// the image as the process's code and data, fills the parameter block, and calls the entry the
// block names on the simulated main thread, handing it the loader's return function. When the
// run is over it loads the data afresh once more: nothing of the ended process's runtime (its
// heap's bookkeeping among it) outlives the process.
#include <optional>

#include "sim/host/host_image.h"
#include "sim/host/host_threads.h"
#include "sim/host/symbolize.h"
#include "sim/hw/hardware.h"
#include "sim/kernel/address_map.h"
#include "sim/kernel/kernel.h"
#include "sim/loader/boot.h"
#include "sim/loader/run.h"
#include "source/system/host/edge.h"

namespace quill::sim {

namespace {

// What the app reported as its exit code in the current run.
std::optional<int> gExitCode;

void loaderReturn() {
  HostThreadBackend::enterSimulator();
  Kernel* kernel = HostThreadBackend::currentKernel();
  kernel->endRun(kEnded, "the app returned to the loader");
  HostThreadBackend::leaveCurrent();
}

}  // namespace

RunResult runProcess(const RunOptions& options) {
  loadFreshProcessData();
  gExitCode.reset();

  KernelConfig config = kernelConfig(options);
  config.describeCode = describeCode;
  Kernel kernel(config, std::make_unique<HostThreadBackend>());
  addHostImage(kernel.process().memory.guest());
  Hardware hardware(kernel);
  connectServices(kernel, options, hardware);
  if (!handOver(kernel, options, addr::kLoaderPageSize, __quill_param_block))
    return {kUsage, "the argument list does not fit the loader's page"};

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
    reportLeaks(kernel, options, result);
  }
  return result;
}

}  // namespace quill::sim

// Called on the app's thread by its exit sequence; it only takes note.
extern "C" void __quill_host_exit_code(int code) {
  quill::sim::gExitCode = code;
}
