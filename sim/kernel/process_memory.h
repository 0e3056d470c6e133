// The memory of the simulated process: the regions it may touch (GuestMemory), the heap and
// linear heap it allocates with svcControlMemory, and the application region's accounting,
// which svcGetSystemInfo and configuration memory report consistently.
#pragma once

#include <cstdint>

#include "sim/kernel/guest_memory.h"
#include "sim/kernel/interval_set.h"
#include "sim/kernel/result_codes.h"

namespace quill::sim {

struct RegionSizes {
  uint32_t application;
  uint32_t system;
  uint32_t base;
};

class ProcessMemory {
 public:
  ProcessMemory(RegionSizes sizes, uint32_t imageBytes);
  ProcessMemory(const ProcessMemory&) = delete;
  ProcessMemory& operator=(const ProcessMemory&) = delete;

  GuestMemory& guest() { return guest_; }
  const GuestMemory& guest() const { return guest_; }
  const RegionSizes& sizes() const { return sizes_; }

  // MEMOP_ALLOC at `addr` in the heap range, or anywhere in the linear range when `linear`
  // (addr 0: the kernel chooses). The memory is fresh and zeroed.
  rc::Result allocate(uint32_t addr, uint32_t size, uint32_t perm, bool linear, uint32_t& out);
  // MEMOP_FREE of a range that is wholly allocated in one of the two areas.
  rc::Result free(uint32_t addr, uint32_t size);

  // Bytes in use in a region (1 application, 2 system, 3 base, 0 all).
  uint64_t used(uint32_t region) const;

 private:
  RegionSizes sizes_;
  uint32_t imageBytes_;
  GuestMemory guest_;
  IntervalSet heap_;
  IntervalSet linear_;
};

}  // namespace quill::sim
