/*
 * Serves page-granular allocations and frees for the simulated process. Two interval sets record
 * which ranges of the heap and linear heap are taken, while the guest memory does the committing
 * and unmapping, so both are changed together. used() derives the application total from those
 * sets, and allocate() checks it against the region's limit.
 */
#include "sim/kernel/process_memory.h"

#include "sim/kernel/address_map.h"

namespace quill::sim {

namespace {

// What the system's own processes take of the other regions; only reported, never changed.
constexpr uint32_t kSystemRegionUsed = 0x00D00000;
constexpr uint32_t kBaseRegionUsed = 0x00900000;

const char* areaName(bool linear) {
  return linear ? "linear heap" : "heap";
}

}  // namespace

ProcessMemory::ProcessMemory(RegionSizes sizes, uint32_t imageBytes)
    : sizes_(sizes), imageBytes_(imageBytes) {}

rc::Result ProcessMemory::allocate(uint32_t addr, uint32_t size, uint32_t perm, bool linear,
                                   uint32_t& out) {
  if (size == 0 || size % addr::kPageSize != 0) return rc::kMisalignedSize;
  if (addr % addr::kPageSize != 0) return rc::kMisalignedAddress;
  if (perm == 0 || (perm & ~uint32_t{kPermRead | kPermWrite}) != 0) return rc::kInvalidCombination;
  // used() returns 64 bits, so the sum is formed in 64 bits and a huge size cannot wrap below the
  // limit.
  if (used(1) + size > sizes_.application) return rc::kOutOfMemory;

  IntervalSet& area = linear ? linear_ : heap_;
  const uint32_t lo = linear ? addr::kLinearBase : addr::kHeapBase;
  const uint32_t hi = linear ? addr::kLinearEnd : addr::kHeapEnd;
  if (linear && addr == 0) {
    if (!area.findFree(lo, hi, size, addr)) return rc::kOutOfMemory;
  } else {
    // Comparing size with hi - addr avoids forming addr + size, which could wrap; addr < hi is
    // already known there, so the subtraction cannot.
    if (addr < lo || addr >= hi || size > hi - addr) return rc::kInvalidAddress;
    if (area.overlaps(addr, size)) return rc::kInvalidAddressState;
  }
  // Pages committed read-only are read-only for the kernel too.
  guest_.commit(addr, size, perm, areaName(linear));
  area.add(addr, size);
  out = addr;
  return rc::kSuccess;
}

rc::Result ProcessMemory::free(uint32_t addr, uint32_t size) {
  if (size == 0 || size % addr::kPageSize != 0) return rc::kMisalignedSize;
  if (addr % addr::kPageSize != 0) return rc::kMisalignedAddress;
  // The range must lie wholly in one area; one that is partly free is refused with nothing
  // changed.
  for (IntervalSet* area : {&heap_, &linear_}) {
    if (!area->covers(addr, size)) continue;
    area->remove(addr, size);
    guest_.unmap(addr, size);
    return rc::kSuccess;
  }
  return rc::kInvalidAddressState;
}

uint64_t ProcessMemory::used(uint32_t region) const {
  switch (region) {
    case 0:
      return used(1) + used(2) + used(3);
    case 1:
      return uint64_t{imageBytes_} + heap_.total() + linear_.total();
    case 2:
      return kSystemRegionUsed;
    case 3:
      return kBaseRegionUsed;
    default:
      return 0;
  }
}

}  // namespace quill::sim
