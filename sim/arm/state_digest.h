// A digest of the state threads holding a core can see and change: their registers and the
// process's memory. The machine gives it to the kernel, which ends a run whose held threads
// come back to a state seen before (kernel_driven_time.cpp).
#pragma once

#include <cstdint>

#include <dynarmic/interface/A32/context.h>

#include "sim/arm/memory_mirror.h"

namespace quill::sim::arm {

class StateDigest {
 public:
  // A thread's whole register state: the core registers, the VFP registers and both status
  // registers.
  void addRegisters(const Dynarmic::A32::Context& context);
  // Every page of memory the process may write, with its address: what its threads can
  // change. Memory only the system writes (the shared page's date, the input's shared memory)
  // changes on its own schedule, whatever the threads do, and is left out.
  void addMemory(const MemoryMirror& memory);
  uint64_t value() const { return hash_; }

 private:
  void add(const void* data, size_t bytes);
  uint64_t hash_ = 0xCBF29CE484222325;
};

}  // namespace quill::sim::arm
