// The main of a benchmark program whose cases run inside a simulated process.
#pragma once

#include <functional>

#include "sim/loader/run.h"

namespace quill::bench {

// Runs the benchmarks the command line selects on the main thread of one simulated process.
// `setUp` (false: give up) and `tearDown` run in the process around them, e.g. to bring a
// service up and down. Returns the run's exit status, or 1 for an unknown argument.
int runInProcess(int argc, char** argv, const sim::RunOptions& options = {},
                 std::function<bool()> setUp = nullptr, std::function<void()> tearDown = nullptr);

}  // namespace quill::bench
