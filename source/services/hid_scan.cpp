// The input scan: once per frame, the newest sample of each section of the input shared
// memory, the buttons that went down and up since the scan before, and their repeat.
//
//   section        header  ring                 entry
//   pad            0x000   0x028,  8 x 16 bytes  +0 buttons held, +C circle pad dx, +E dy
//   touch          0x0A8   0x0C8,  8 x 8 bytes   +0 px, +2 py (u16 each), +4 non-zero while
//                                                touched
//   accelerometer  0x108   0x128,  8 x 6 bytes   +0 x, +2 y, +4 z (s16 each)
//   gyroscope      0x158   0x178, 32 x 6 bytes   +0 x, +2 y, +4 z (s16 each)
#include <3ds/services/hid.h>
#include <3ds/services/irrst.h>

#include "services/hid_state.h"
#include "services/input_section.h"

namespace {

using namespace hid;

constexpr unsigned kPadSection = 0x000 / 4, kPadRing = 0x028 / 4, kPadEntryWords = 16 / 4;
constexpr unsigned kTouchSection = 0x0A8 / 4, kTouchRing = 0x0C8 / 4, kTouchEntryWords = 8 / 4;
constexpr unsigned kAccelSection = 0x108, kAccelRing = 0x128, kGyroSection = 0x158,
                   kGyroRing = 0x178, kMotionEntryBytes = 6, kGyroEntries = 32;

u32 repeatDelay = 30, repeatInterval = 6;
// Scans left until the held buttons repeat.
u32 repeatCountdown;

// The newest entry of the section at word `section` whose ring is at word `ring`; null when
// the section holds no sample.
const vu32* newestEntry(size_t section, size_t ring, size_t entryWords) {
  const vu32* header = sharedMem + section;
  const u32 index = input_section::newestIndex(header);
  if (!hidCheckSectionUpdateTime(header, index)) return nullptr;
  return sharedMem + ring + input_section::entry(index) * entryWords;
}

// A motion sensor's newest reading, three half-words at a byte offset that is not always a
// word's; the previous one when the section holds no sample.
template <typename Reading>
void readMotion(unsigned section, unsigned ring, unsigned entries, Reading& out) {
  const vu32* header = sharedMem + section / 4;
  const u32 index = input_section::newestIndex(header);
  if (!hidCheckSectionUpdateTime(header, index)) return;
  const auto* halves = reinterpret_cast<const volatile s16*>(
      reinterpret_cast<const volatile u8*>(sharedMem) + ring +
      input_section::entry(index, entries) * kMotionEntryBytes);
  out.x = halves[0];
  out.y = halves[1];
  out.z = halves[2];
}

// Down keys count as repeats at once; held ones again after the delay, then every interval.
void updateRepeat() {
  kRepeat = kDown;
  if (kDown != 0) {
    repeatCountdown = repeatDelay;
  } else if (kHeld != 0 && (repeatCountdown <= 1 || --repeatCountdown == 0)) {
    kRepeat = kHeld;
    repeatCountdown = repeatInterval;
  }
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
  cPos = {};
  // Before hidInit nothing is mapped: the scan finds nothing rather than read address 0.
  if (sharedMem != nullptr) {
    if (const vu32* pad = newestEntry(kPadSection, kPadRing, kPadEntryWords)) {
      kHeld = pad[0];
      const u32 circle = pad[3];
      cPos.dx = static_cast<s16>(circle);
      cPos.dy = static_cast<s16>(circle >> 16);
    }
    if (const vu32* touch = newestEntry(kTouchSection, kTouchRing, kTouchEntryWords)) {
      const u32 position = touch[0];
      tPos.px = static_cast<u16>(position);
      tPos.py = static_cast<u16>(position >> 16);
      if (touch[1] != 0) kHeld |= KEY_TOUCH;
    }
    readMotion(kAccelSection, kAccelRing, input_section::kRingEntries, aVec);
    readMotion(kGyroSection, kGyroRing, kGyroEntries, gRate);
  }
  kHeld |= irrstKeysHeld();
  kDown = kHeld & ~kOld;
  kUp = kOld & ~kHeld;
  updateRepeat();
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

u32 hidKeysDownRepeat(void) {
  return kRepeat;
}

void hidSetRepeatParameters(u32 delay, u32 interval) {
  repeatDelay = delay;
  repeatInterval = interval;
}

void hidTouchRead(touchPosition* pos) {
  if (pos != nullptr) *pos = tPos;
}

void hidCircleRead(circlePosition* pos) {
  if (pos != nullptr) *pos = cPos;
}

void hidAccelRead(accelVector* vector) {
  if (vector != nullptr) *vector = aVec;
}

void hidGyroRead(angularRate* rate) {
  if (rate != nullptr) *rate = gRate;
}

}  // extern "C"
