// A set of address ranges, kept merged: the pages a process has allocated in one area.
#pragma once

#include <cstdint>
#include <map>

namespace quill::sim {

class IntervalSet {
 public:
  void add(uint32_t base, uint32_t size);
  void remove(uint32_t base, uint32_t size);
  bool covers(uint32_t base, uint32_t size) const;
  bool overlaps(uint32_t base, uint32_t size) const;
  // The lowest address in [lo, hi) where `size` bytes are free, if any.
  bool findFree(uint32_t lo, uint32_t hi, uint32_t size, uint32_t& out) const;
  uint64_t total() const;
  const std::map<uint32_t, uint64_t>& ranges() const { return ranges_; }

 private:
  std::map<uint32_t, uint64_t> ranges_;  // base -> size, disjoint and non-touching
};

}  // namespace quill::sim
