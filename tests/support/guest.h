// Runs test code as the app of a fresh simulated process, through the runtime's real start-up
// and exit, so runtime modules are tested against the real simulated kernel.
#pragma once

#include <functional>

#include "sim/loader/run.h"

namespace quill::test {

struct GuestHooks {
  std::function<void()> appInit;  // runs as __appInit (default: nothing)
  std::function<void()> appExit;  // runs as __appExit (default: nothing)
};

// `body` runs as the app's main(argc, argv) on the simulated main thread.
sim::RunResult runGuest(const sim::RunOptions& options, std::function<int(int, char**)> body,
                        GuestHooks hooks = {});

}  // namespace quill::test
