/*
 * Turns a run's options into what the kernel and the process start with, and turns leaked handles
 * into the run's result at the end. The options are only read here; results go to the returned
 * configuration, the loader's page, the parameter block or the RunResult.
 */
#include "sim/loader/boot.h"

#include <ctime>

#include "sim/kernel/address_map.h"
#include "sim/services/registry.h"

namespace quill::sim {

namespace {

// Virtual runs start at a fixed date so they repeat exactly: 2026-01-01 00:00 UTC.
constexpr uint64_t kFixedStartMs = 3976214400000ull;
// Milliseconds from 1900-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochMs = 2208988800000ull;

// Wall-clock time is moved from the 1970 epoch to the 1900 one: 1767225600 s becomes 1767225600000
// ms, and adding kUnixEpochMs gives 3976214400000, the same value as kFixedStartMs.
uint64_t startDate(bool realtime) {
  if (!realtime) return kFixedStartMs;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochMs + static_cast<uint64_t>(ts.tv_sec) * 1000 +
         static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace

// The three regions add up to 0x10000000 bytes (256 MiB) for Model::New and 0x08000000 (128 MiB)
// otherwise, so a change to one must be balanced in another to keep the total.
RegionSizes regionSizes(Model model) {
  if (model == Model::New) return {0x07C00000, 0x06400000, 0x02000000};
  return {0x04000000, 0x02C00000, 0x01400000};
}

KernelConfig kernelConfig(const RunOptions& options) {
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
  config.timeoutSeconds = options.timeoutSeconds;
  return config;
}

void connectServices(Kernel& kernel, const RunOptions& options, Hardware& hardware) {
  registerServices(kernel, options, hardware);
  if (options.attachHardware) options.attachHardware(hardware);
}

bool handOver(Kernel& kernel, const RunOptions& options, uint32_t room, uint32_t* block) {
  if (options.plain) return true;
  std::vector<std::pair<std::string, uint32_t>> services;
  // The handles are opened before the page is written, so they already exist when the lists turn
  // out not to fit.
  for (const std::string& name : options.handOver)
    services.emplace_back(name, kernel.createHandOverHandle(name));
  LoaderPage page;
  // The same number serves as host pointer and as process address, so the page must be mapped at
  // exactly that address before this call.
  if (!writeLoaderPage(reinterpret_cast<uint8_t*>(uintptr_t{addr::kLoaderPage}), addr::kLoaderPage,
                       room, services, options.args, page)) {
    return false;
  }
  // Reached only once both lists are complete; on failure the block keeps its old contents.
  fillParamBlock(block, options, page);
  return true;
}

void reportLeaks(Kernel& kernel, const RunOptions& options, RunResult& result) {
  // The report is made whether or not leaks fail the run; without failOnLeak the result is left as
  // it was.
  const std::vector<std::string> leaks = kernel.reportLeakedHandles();
  if (options.failOnLeak && !leaks.empty()) {
    result.status = kLeak;
    result.message = "the process left " + std::to_string(leaks.size()) + " handle(s) open:";
    for (const std::string& leak : leaks) result.message += " " + leak;
  }
}

}  // namespace quill::sim
