// The machine's record of one simulated thread, shared by machine.cpp and machine_debug.cpp.
#pragma once

#include "sim/arm/machine.h"

namespace quill::sim::arm {

// A simulated thread: its context on the CPU, and the fiber its kernel calls run on.
struct Machine::Thread final : RunToken::Yield {
  Thread(Machine& machine, std::shared_ptr<KThread> t, CpuContext start)
      : kthread(std::move(t)), context(std::move(start)), fiber([this, &machine] {
          machine.kernel_->runThread(*kthread, [&] { machine.guestLoop(*this); });
        }) {}

  // Waiting for the core switches back to the machine.
  void yield() override { fiber.suspend(); }

  std::shared_ptr<KThread> kthread;
  CpuContext context;
  Fiber fiber;
  // The fiber waits in guestLoop for the machine to run the thread's code; else it is in the
  // kernel, and resuming it goes on with what it was doing there.
  bool inGuest = false;
  // What the thread's guest code stopped for, to be done on its fiber (the kernel call's number
  // in `call`); read by guestLoop.
  std::optional<Request> pending;
  Request request = Request::Call;
  uint32_t call = 0;
  // It stopped at a debugger's breakpoint: its next instruction is the one really there.
  bool overBreakpoint = false;
};

}  // namespace quill::sim::arm
