#include "sim/services/sample_ring.h"

#include <atomic>

namespace quill::sim {

uint32_t SampleRing::load(uint32_t offset) const {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block_ + offset))
      .load(std::memory_order_relaxed);
}

void SampleRing::store(uint32_t offset, uint32_t value) {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block_ + offset))
      .store(value, std::memory_order_release);
}

void SampleRing::write(uint64_t tick, std::initializer_list<uint32_t> words) {
  store64(section_ + 8, latestTick());
  store64(section_, tick);
  const uint32_t index = (this->index() + 1) % kEntries;
  store(section_ + 0x10, index);
  const uint32_t entry = ring_ + index * entryBytes_;
  uint32_t offset = 0;
  for (uint32_t word : words) {
    store(entry + offset, word);
    offset += 4;
  }
  for (; offset < entryBytes_; offset += 4) store(entry + offset, 0);
}

}  // namespace quill::sim
