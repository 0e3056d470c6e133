// The services every simulated console offers, set up for one run.
#pragma once

#include "sim/hw/hardware.h"
#include "sim/kernel/kernel.h"
#include "sim/loader/run.h"

namespace quill::sim {

// The services that drive devices (the GPU service) are given the run's hardware.
void registerServices(Kernel& kernel, const RunOptions& options, Hardware& hardware);

}  // namespace quill::sim
