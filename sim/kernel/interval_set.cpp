/*
 * Keeps a process's allocated ranges merged in one ordered map, so adding and removing rewrite
 * neighbouring entries while the queries look at a range or two around an address. Ends are
 * computed in 64 bits, since a range may reach 2^32.
 */
#include "sim/kernel/interval_set.h"

#include <iterator>

namespace quill::sim {

void IntervalSet::add(uint32_t base, uint32_t size) {
  uint64_t lo = base, hi = uint64_t{base} + size;
  auto it = ranges_.upper_bound(base);
  // A range starting at or below base joins in even if it only touches: with [0x1000, 0x2000)
  // present, adding 0x1000 bytes at 0x2000 leaves one entry of size 0x2000.
  if (it != ranges_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second >= lo) it = prev;
  }
  while (it != ranges_.end() && it->first <= hi) {
    lo = std::min<uint64_t>(lo, it->first);
    hi = std::max<uint64_t>(hi, it->first + it->second);
    it = ranges_.erase(it);
  }
  ranges_[static_cast<uint32_t>(lo)] = hi - lo;
}

void IntervalSet::remove(uint32_t base, uint32_t size) {
  const uint64_t lo = base, hi = uint64_t{base} + size;
  auto it = ranges_.upper_bound(base);
  if (it != ranges_.begin()) --it;
  while (it != ranges_.end() && it->first < hi) {
    const uint64_t b = it->first, e = b + it->second;
    if (e <= lo) {
      ++it;
      continue;
    }
    // Taking 0x1000 bytes at 0x2000 out of [0x1000, 0x5000) leaves [0x1000, 0x2000) and [0x3000,
    // 0x5000).
    it = ranges_.erase(it);
    if (b < lo) ranges_[static_cast<uint32_t>(b)] = lo - b;
    if (e > hi) ranges_[static_cast<uint32_t>(hi)] = e - hi;
  }
}

bool IntervalSet::covers(uint32_t base, uint32_t size) const {
  auto it = ranges_.upper_bound(base);
  if (it == ranges_.begin()) return false;
  --it;
  return it->first + it->second >= uint64_t{base} + size;
}

bool IntervalSet::overlaps(uint32_t base, uint32_t size) const {
  const uint64_t hi = uint64_t{base} + size;
  auto it = ranges_.upper_bound(base);
  if (it != ranges_.begin() && std::prev(it)->first + std::prev(it)->second > base) return true;
  return it != ranges_.end() && it->first < hi;
}

bool IntervalSet::findFree(uint32_t lo, uint32_t hi, uint32_t size, uint32_t& out) const {
  uint64_t cur = lo;
  for (const auto& [b, s] : ranges_) {
    if (b + s <= cur) continue;
    if (b >= hi) break;
    if (b >= cur + size) break;
    // The gap before this range is too small, so the search resumes at its end.
    cur = b + s;
  }
  if (cur + size > hi) return false;
  out = static_cast<uint32_t>(cur);
  return true;
}

uint64_t IntervalSet::total() const {
  uint64_t n = 0;
  for (const auto& [b, s] : ranges_) n += s;
  return n;
}

}  // namespace quill::sim
