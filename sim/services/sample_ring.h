// One section of an input service's shared memory, written as the console's input module
// writes it at every sample:
//
//   +0x00  u64  tick of the latest sample
//   +0x08  u64  tick of the sample before it
//   +0x10  u32  index of the newest entry in the ring (of 8 entries, 32 for the gyroscope)
//   ring   the entries, at an offset and of a size fixed per section
//
// A sample moves the latest tick to the previous one and stores its own, advances the index
// modulo the ring's length, and then writes the entry. The process reads the same bytes
// through its own read-only mapping while this runs, so every word (or half-word, in the
// motion sensors' six-byte entries) is stored whole.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace quill::sim {

class SampleRing {
 public:
  static constexpr uint32_t kEntries = 8;

  // The section at `section` of `block`, its ring of `entries` at `ring`, `entryBytes` each.
  SampleRing(uint8_t* block, uint32_t section, uint32_t ring, uint32_t entryBytes,
             uint32_t entries = kEntries)
      : block_(block), section_(section), ring_(ring), entryBytes_(entryBytes), entries_(entries) {}

  // Writes one sample whose entry begins with `words`; the rest of the entry is zero.
  void write(uint64_t tick, std::initializer_list<uint32_t> words);
  // The same for an entry of half-words.
  void writeHalves(uint64_t tick, std::initializer_list<uint16_t> halves);
  // Moves the index on as `samples` samples would, leaving the entries to the next writes.
  void skip(uint64_t samples) {
    store(section_ + 0x10, static_cast<uint32_t>((index() + samples) % entries_));
  }

  uint32_t index() const { return load(section_ + 0x10); }
  uint64_t latestTick() const { return load64(section_); }
  uint64_t previousTick() const { return load64(section_ + 8); }
  // Word `word` of ring entry `entry`.
  uint32_t entryWord(uint32_t entry, uint32_t word) const {
    return load(ring_ + entry * entryBytes_ + 4 * word);
  }
  uint16_t entryHalf(uint32_t entry, uint32_t half) const;

 private:
  uint32_t load(uint32_t offset) const;
  uint64_t load64(uint32_t offset) const {
    return load(offset) | static_cast<uint64_t>(load(offset + 4)) << 32;
  }
  void store(uint32_t offset, uint32_t value);
  void storeHalf(uint32_t offset, uint16_t value);
  // Stores the tick and the next index; returns the offset of the entry to write.
  uint32_t advance(uint64_t tick);
  void store64(uint32_t offset, uint64_t value) {
    store(offset, static_cast<uint32_t>(value));
    store(offset + 4, static_cast<uint32_t>(value >> 32));
  }

  uint8_t* block_;
  uint32_t section_;
  uint32_t ring_;
  uint32_t entryBytes_;
  uint32_t entries_;
};

}  // namespace quill::sim
