// What a kernel call handler works with: the caller's registers, the caller, and the kernel
// lock it holds (which it gives up only while it sleeps).
#pragma once

#include <mutex>

#include "sim/kernel/kernel.h"

namespace quill::sim {

struct Kernel::Call {
  Registers& regs;
  KThread& self;
  std::unique_lock<KernelLock>& lk;
};

}  // namespace quill::sim
