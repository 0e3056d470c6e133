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

// `body` runs as the app's main(argc, argv) on the simulated main thread. It is the process's
// code: what it allocates comes from the application heap and is gone once the run is over.
sim::RunResult runGuest(const sim::RunOptions& options, std::function<int(int, char**)> body,
                        GuestHooks hooks = {});

// Inside the guest: while one is alive, the calling thread allocates from the host's heap, as
// the test's own code does outside the run. Hold one while guest code puts what the test keeps
// into the test's containers.
// Set by gtest's test programs (guest_gtest.cpp): a wrapper around every run, and what the
// guest's main thread does first, with host memory, before the body.
using RunWrapper = sim::RunResult (*)(const std::function<sim::RunResult()>& run);
extern RunWrapper gRunWrapper;
extern void (*gGuestSetUp)();

class HostMemory {
 public:
  HostMemory();
  ~HostMemory();
  HostMemory(const HostMemory&) = delete;
  HostMemory& operator=(const HostMemory&) = delete;

 private:
  int saved_;
};

// The other way round, inside a HostMemory: while one is alive, the calling thread allocates
// from the application heap again, as the process's code. Benchmarks run their harness as the
// host program's (it keeps state beyond the run) and measure the process's code with this.
class AppMemory {
 public:
  AppMemory();
  ~AppMemory();
  AppMemory(const AppMemory&) = delete;
  AppMemory& operator=(const AppMemory&) = delete;

 private:
  int saved_;
};

}  // namespace quill::test
