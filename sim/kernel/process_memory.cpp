#include "sim/kernel/process_memory.h"

#include <sys/mman.h>

#include <vector>

#include "sim/kernel/address_map.h"
#include "sim/kernel/host_mapping.h"

namespace quill::sim {

namespace {

// What the system's own processes take of the other regions; only reported, never changed.
constexpr uint32_t kSystemRegionUsed = 0x00D00000;
constexpr uint32_t kBaseRegionUsed = 0x00900000;

int hostProt(uint32_t perm) {
  return ((perm & kPermRead) ? PROT_READ : 0) | ((perm & kPermWrite) ? PROT_WRITE : 0);
}

}  // namespace

ProcessMemory::ProcessMemory(RegionSizes sizes, uint32_t imageBytes)
    : sizes_(sizes), imageBytes_(imageBytes) {}

ProcessMemory::~ProcessMemory() {
  for (IntervalSet* area : {&heap_, &linear_}) {
    for (const auto& [b, s] : area->ranges()) host::decommit(b, s);
  }
}

void ProcessMemory::publish(IntervalSet& area, const char* name) {
  std::vector<uintptr_t> stale;
  for (const auto& [b, r] : guest_.regions()) {
    if (r.name == name) stale.push_back(b);
  }
  for (uintptr_t b : stale) guest_.remove(b);
  for (const auto& [b, s] : area.ranges()) {
    guest_.add({b, static_cast<size_t>(s), kPermRead | kPermWrite, name});
  }
}

rc::Result ProcessMemory::allocate(uint32_t addr, uint32_t size, uint32_t perm, bool linear,
                                   uint32_t& out) {
  if (size == 0 || size % addr::kPageSize != 0) return rc::kMisalignedSize;
  if (addr % addr::kPageSize != 0) return rc::kMisalignedAddress;
  if (perm == 0 || (perm & ~uint32_t{kPermRead | kPermWrite}) != 0) return rc::kInvalidCombination;
  if (used(1) + size > sizes_.application) return rc::kOutOfMemory;

  IntervalSet& area = linear ? linear_ : heap_;
  const uint32_t lo = linear ? addr::kLinearBase : addr::kHeapBase;
  const uint32_t hi = linear ? addr::kLinearEnd : addr::kHeapEnd;
  if (linear && addr == 0) {
    if (!area.findFree(lo, hi, size, addr)) return rc::kOutOfMemory;
  } else {
    if (addr < lo || addr >= hi || size > hi - addr) return rc::kInvalidAddress;
    if (area.overlaps(addr, size)) return rc::kInvalidAddressState;
  }
  host::commit(addr, size, hostProt(perm));
  area.add(addr, size);
  publish(area, linear ? "linear heap" : "heap");
  out = addr;
  return rc::kSuccess;
}

rc::Result ProcessMemory::free(uint32_t addr, uint32_t size) {
  if (size == 0 || size % addr::kPageSize != 0) return rc::kMisalignedSize;
  if (addr % addr::kPageSize != 0) return rc::kMisalignedAddress;
  for (IntervalSet* area : {&heap_, &linear_}) {
    if (!area->covers(addr, size)) continue;
    area->remove(addr, size);
    host::decommit(addr, size);
    publish(*area, area == &linear_ ? "linear heap" : "heap");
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
