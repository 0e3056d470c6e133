// A section of the input services' shared memory, as the input and extra-pad clients read it.
//
//   +0x00  u64  tick of the latest update
//   +0x08  u64  tick of the update before it
//   +0x10  u32  index of the newest entry in the section's ring (8 entries, 32 for the
//               gyroscope)
//   ....   the ring itself, at an offset and with an entry size fixed per section
//
// The service advances the index first and then writes the entry. The reader takes the index
// and then the entry it names, with plain loads and no lock, as the console's clients do: a
// scan that falls between the two reads that slot's older sample.
#pragma once

#include <3ds/types.h>

namespace input_section {

constexpr unsigned kRingEntries = 8;

inline u32 newestIndex(const vu32* section) {
  return section[4];
}

// A section that has never been written holds index 0 and two equal (or unset, negative)
// ticks: it has no sample to read. Any other index says the service has written it.
inline bool updated(const vu32* section, u32 index) {
  if (index != 0) return true;
  const u64 latest = section[0] | static_cast<u64>(section[1]) << 32;
  const u64 previous = section[2] | static_cast<u64>(section[3]) << 32;
  return latest != previous && static_cast<s64>(latest) >= 0 && static_cast<s64>(previous) >= 0;
}

// The newest entry of a ring of `entries`: an index past the ring's end reads its last entry.
inline unsigned entry(u32 index, unsigned entries = kRingEntries) {
  return index < entries ? index : entries - 1;
}

}  // namespace input_section
