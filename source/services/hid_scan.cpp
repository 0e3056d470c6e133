// The input scan: once per frame, the newest sample of each section of the input shared
// memory, and the buttons that went down and up since the scan before.
//
//   section  header  ring (8 entries)   entry
//   pad      0x000   0x028, 16 bytes    +0 buttons held
//   touch    0x0A8   0x0C8,  8 bytes    +0 px, +2 py (u16 each), +4 non-zero while touched
#include <3ds/services/hid.h>
#include <3ds/services/irrst.h>

#include "services/hid_state.h"
#include "services/input_section.h"

namespace {

using namespace hid;

constexpr unsigned kPadSection = 0x000 / 4, kPadRing = 0x028 / 4, kPadEntryWords = 16 / 4;
constexpr unsigned kTouchSection = 0x0A8 / 4, kTouchRing = 0x0C8 / 4, kTouchEntryWords = 8 / 4;

// The newest entry of the section at word `section` whose ring is at word `ring`; null when
// the section holds no sample.
const vu32* newestEntry(size_t section, size_t ring, size_t entryWords) {
  const vu32* header = sharedMem + section;
  const u32 index = input_section::newestIndex(header);
  if (!hidCheckSectionUpdateTime(header, index)) return nullptr;
  return sharedMem + ring + input_section::entry(index) * entryWords;
}

}  // namespace

extern "C" {

bool hidCheckSectionUpdateTime(const vu32* section, u32 index) {
  return input_section::updated(section, index);
}

void hidScanInput(void) {
  kOld = kHeld;
  irrstScanInput();
  kHeld = 0;
  tPos = {};
  // Before hidInit nothing is mapped: the scan finds nothing rather than read address 0.
  if (sharedMem != nullptr) {
    if (const vu32* pad = newestEntry(kPadSection, kPadRing, kPadEntryWords)) kHeld = pad[0];
    if (const vu32* touch = newestEntry(kTouchSection, kTouchRing, kTouchEntryWords)) {
      const u32 position = touch[0];
      tPos.px = static_cast<u16>(position);
      tPos.py = static_cast<u16>(position >> 16);
      if (touch[1] != 0) kHeld |= KEY_TOUCH;
    }
  }
  kHeld |= irrstKeysHeld();
  kDown = kHeld & ~kOld;
  kUp = kOld & ~kHeld;
}

u32 hidKeysHeld(void) {
  return kHeld;
}

u32 hidKeysDown(void) {
  return kDown;
}

u32 hidKeysUp(void) {
  return kUp;
}

void hidTouchRead(touchPosition* pos) {
  if (pos != nullptr) *pos = tPos;
}

}  // extern "C"
