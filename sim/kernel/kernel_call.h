// What a kernel call handler works with: the caller's registers, the caller, the kernel lock
// it holds (which it gives up only while it sleeps), and room to say why it refused.
#pragma once

#include <mutex>
#include <string>

#include "sim/kernel/kernel.h"

namespace quill::sim {

struct Kernel::Call {
  Registers& regs;
  KThread& self;
  std::unique_lock<KernelLock>& lk;
  // Why the call was refused, for the trace (IPC translation says why it refused a request).
  std::string why;
};

}  // namespace quill::sim
