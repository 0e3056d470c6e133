// The interrupt relay queue the GPU service shares with this process (0x40 bytes):
//
//   offset  width     field
//   0x0     u8        cur: index of the oldest pending entry, 0 to 51
//   0x1     u8        count: pending entries
//   0x2     u8        err: set by the service (an interrupt was lost); every pop clears it
//   0x3     u8        unused: kept as it is
//   0x4     8 bytes   not used here
//   0xC     52 x u8   the ring of interrupt numbers; pending: cur, cur + 1, ... modulo 52
//
// The four header bytes are one little-endian word (cur in bits 0-7, count 8-15, err 16-23,
// unused 24-31), which the service changes from outside the process whenever it pushes. A pop
// is therefore one exclusive read-modify-write of the whole word: the store fails when the
// service wrote the word after the load, and the pop starts over, entry included.
#pragma once

#include <3ds/arch.h>
#include <3ds/types.h>

namespace gsp {

constexpr unsigned kRingEntries = 52;
constexpr unsigned kRingOffset = 0xC;

// The processor's exclusive pair; a test puts its own around it to write between the two.
struct ExclusiveAccess {
  static s32 load(s32* word) { return __ldrex(word); }
  static bool store(s32* word, s32 value) { return __strex(word, value); }  // true: failed
  static void cancel() { __clrex(); }
};

// Takes the oldest entry out of the ring at `queue`: its interrupt number, or -1 when the
// ring is empty (the header is then left exactly as it was).
template <typename Exclusive = ExclusiveAccess>
int popInterrupt(vu8* queue) {
  s32* header = reinterpret_cast<s32*>(const_cast<u8*>(queue));
  for (;;) {
    const u32 word = static_cast<u32>(Exclusive::load(header));
    // A cur past the ring can only be the service's garbage; reading it modulo 52 keeps the
    // read inside this client's ring.
    const u32 cur = (word & 0xFF) % kRingEntries;
    const u32 count = (word >> 8) & 0xFF;
    if (count == 0) {
      Exclusive::cancel();
      return -1;
    }
    const u8 entry = queue[kRingOffset + cur];
    const u32 next = cur + 1 >= kRingEntries ? cur + 1 - kRingEntries : cur + 1;
    const u32 updated = next | ((count - 1) & 0xFF) << 8 | (word & 0xFF000000);
    if (!Exclusive::store(header, static_cast<s32>(updated))) return entry;
  }
}

}  // namespace gsp
