// The input client's state, shared by its connection (hid.cpp) and its scan (hid_scan.cpp).
#pragma once

#include <3ds/services/hid.h>

namespace hid {

extern s32 refCount;
extern Handle session;
extern Handle memHandle;
extern Handle events[HIDEVENT_MAX];
// Where the shared memory is mapped, read-only; null while disconnected.
extern const vu32* sharedMem;

// What the last scan found, and the buttons of the scan before it.
extern u32 kOld, kHeld, kDown, kUp, kRepeat;
extern touchPosition tPos;
extern circlePosition cPos;
extern accelVector aVec;
extern angularRate gRate;

}  // namespace hid
