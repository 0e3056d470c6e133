// The services every simulated console offers, set up for one run.
#pragma once

#include "sim/kernel/kernel.h"
#include "sim/loader/run.h"

namespace quill::sim {

void registerServices(Kernel& kernel, const RunOptions& options);

}  // namespace quill::sim
