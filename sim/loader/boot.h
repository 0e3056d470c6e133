// What every way of starting the simulated process shares: the kernel's configuration from the
// run's options, and the loader's hand-over (service list, argument list, parameter block).
#pragma once

#include <cstdint>

#include "sim/hw/hardware.h"
#include "sim/kernel/kernel.h"
#include "sim/loader/param_block.h"
#include "sim/loader/run.h"

namespace quill::sim {

constexpr int32_t kMainThreadPriority = 0x30;

KernelConfig kernelConfig(const RunOptions& options);

// Registers the services, which drive the run's hardware, and hands the hardware to whoever
// the options name to watch it.
void connectServices(Kernel& kernel, const RunOptions& options, Hardware& hardware);

// For a loader start: opens the handles the loader hands over and writes the service list and
// the argument list into the first `room` bytes of the loader's page, then fills `block` (the
// executable's parameter block). A plain start leaves the block as the executable holds it.
// False when the lists do not fit.
bool handOver(Kernel& kernel, const RunOptions& options, uint32_t room, uint32_t* block);

// After an orderly end (a crash leaves everything open): the handles the process left open,
// which fail the run when the options ask for it.
void reportLeaks(Kernel& kernel, const RunOptions& options, RunResult& result);

}  // namespace quill::sim
