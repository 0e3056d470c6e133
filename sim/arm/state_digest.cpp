/*
 * Folds register sets and memory pages into one running 64-bit hash. Each call mixes into the same
 * hash_, so two digests compare only when their calls came in the same order.
 */
#include "sim/arm/state_digest.h"

#include <cstring>

namespace quill::sim::arm {

namespace {
constexpr uint32_t kPage = 0x1000;
}  // namespace

// Eight bytes at a time, each multiplied in and rotated, so words that trade places change
// the digest.
void StateDigest::add(const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t at = 0; at < bytes; at += 8) {
    uint64_t word = 0;
    // A short last piece leaves the word's other bytes zero instead of reading past the data.
    std::memcpy(&word, p + at, bytes - at < 8 ? bytes - at : 8);
    hash_ = (hash_ ^ (word * 0x9E3779B97F4A7C15)) * 0x100000001B3;
    hash_ = hash_ << 29 | hash_ >> 35;
  }
}

void StateDigest::addRegisters(const Dynarmic::A32::Context& context) {
  add(context.Regs().data(), sizeof(uint32_t) * context.Regs().size());
  add(context.ExtRegs().data(), sizeof(uint32_t) * context.ExtRegs().size());
  const uint32_t status[2] = {context.Cpsr(), context.Fpscr()};
  add(status, sizeof status);
}

void StateDigest::addMemory(const MemoryMirror& memory) {
  uint8_t page[kPage];
  // Counted in 64 bits: a 32-bit address would wrap to 0 after the page at 0xFFFFF000 and never
  // end the loop.
  for (uint64_t address = 0; address < (uint64_t{1} << 32); address += kPage) {
    const auto at = static_cast<uint32_t>(address);
    if (!memory.accessible(at, kPage, kPermWrite) || !memory.peek(at, page, kPage)) continue;
    add(&at, sizeof at);
    add(page, kPage);
  }
}

}  // namespace quill::sim::arm
