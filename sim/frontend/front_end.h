// The command-line front end every way of running an app shares: the host app's main and the
// ARM runner parse the same options, run the same timeline and report the same way; they
// differ only in how the simulated process is started.
#pragma once

#include <functional>

#include "sim/loader/run.h"

namespace quill::sim {

// Starts the simulated process with these options and runs it to its end.
using ProcessRunner = std::function<RunResult(const RunOptions&)>;

// Parses argv[first..], runs the process through `run` and returns the exit status.
int frontEndMain(int argc, char** argv, int first, const ProcessRunner& run);

// Runs a front end's `main`: whatever the simulator throws (memory it could not get, say)
// ends the program with a message and status 1, never with an uncaught exception.
int guardedMain(const char* program, const std::function<int()>& body);

}  // namespace quill::sim
