/*
 * Writes samples into the shared block and reads them back, one atomic word or half-word at a
 * time. Both write methods call advance first, which updates the ticks and the index and returns
 * the entry's offset, and then fill that entry, with zeros after the given values.
 */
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

void SampleRing::storeHalf(uint32_t offset, uint16_t value) {
  std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(block_ + offset))
      .store(value, std::memory_order_release);
}

uint16_t SampleRing::entryHalf(uint32_t entry, uint32_t half) const {
  return std::atomic_ref<uint16_t>(
             *reinterpret_cast<uint16_t*>(block_ + ring_ + entry * entryBytes_ + 2 * half))
      .load(std::memory_order_relaxed);
}

uint32_t SampleRing::advance(uint64_t tick) {
  // Has to run before the latest tick is overwritten, since it reads that field.
  store64(section_ + 8, latestTick());
  store64(section_, tick);
  // Wraps at the ring's length: with 8 entries, 7 is followed by (7 + 1) % 8 = 0, whose entry
  // starts at ring_ itself.
  const uint32_t index = (this->index() + 1) % entries_;
  store(section_ + 0x10, index);
  return ring_ + index * entryBytes_;
}

void SampleRing::writeHalves(uint64_t tick, std::initializer_list<uint16_t> halves) {
  const uint32_t entry = advance(tick);
  uint32_t offset = 0;
  for (uint16_t half : halves) {
    storeHalf(entry + offset, half);
    offset += 2;
  }
  for (; offset < entryBytes_; offset += 2) storeHalf(entry + offset, 0);
}

void SampleRing::write(uint64_t tick, std::initializer_list<uint32_t> words) {
  const uint32_t entry = advance(tick);
  uint32_t offset = 0;
  for (uint32_t word : words) {
    store(entry + offset, word);
    offset += 4;
  }
  for (; offset < entryBytes_; offset += 4) store(entry + offset, 0);
}

}  // namespace quill::sim
