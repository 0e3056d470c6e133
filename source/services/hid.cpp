// The input client: its connection to the input service and the service's one command.
#include <3ds/allocator/mappable.h>
#include <3ds/services/hid.h>
#include <3ds/services/irrst.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/hid_state.h"
#include "services/ipc_command.h"
#include "services/ref_count.h"

// The applet manager client's model query: non-zero on the New 3DS.
extern "C" Result APT_CheckNew3DS(u8* out);

namespace hid {

s32 refCount;
Handle session;
Handle memHandle;
Handle events[HIDEVENT_MAX];
const vu32* sharedMem;
u32 kOld, kHeld, kDown, kUp, kRepeat;
touchPosition tPos;
circlePosition cPos;
accelVector aVec;
angularRate gRate;

}  // namespace hid

namespace {

using namespace hid;

bool isNew3DS() {
  u8 isNew = 0;
  APT_CheckNew3DS(&isNew);
  return isNew != 0;
}

u32 addressOf(const volatile void* p) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

void closeHandle(Handle& handle) {
  if (handle != 0) svcCloseHandle(handle);
  handle = 0;
}

// Closes what a connection holds (the events, the shared memory, the session, the extra pad
// when it was started) and gives the address range back; what was never obtained is 0.
void disconnect(bool mapped) {
  for (Handle& event : events) closeHandle(event);
  if (mapped) svcUnmapMemoryBlock(memHandle, addressOf(sharedMem));
  closeHandle(memHandle);
  closeHandle(session);
  if (mapped && isNew3DS()) irrstExit();
  mappableFree(const_cast<u32*>(sharedMem));
  sharedMem = nullptr;
}

Result connect() {
  // A refused lookup, or a refused GetHandles, still writes reply words where the handles
  // would be: they are no handles of this process and must be neither kept nor closed.
  Handle found;
  Result rc = srvGetServiceHandle(&found, "hid:USER");
  if (R_FAILED(rc)) rc = srvGetServiceHandle(&found, "hid:SPVR");
  if (R_FAILED(rc)) return rc;
  session = found;

  Handle mem, got[HIDEVENT_MAX];
  rc = HIDUSER_GetHandles(&mem, &got[HIDEVENT_PAD0], &got[HIDEVENT_PAD1], &got[HIDEVENT_Accel],
                          &got[HIDEVENT_Gyro], &got[HIDEVENT_DebugPad]);
  if (R_FAILED(rc)) return rc;
  memHandle = mem;
  for (int i = 0; i < HIDEVENT_MAX; i++) events[i] = got[i];

  void* range = mappableAlloc(HID_SHAREDMEM_SIZE);
  if (range == nullptr) return -1;
  sharedMem = static_cast<const vu32*>(range);
  return svcMapMemoryBlock(memHandle, addressOf(range), MEMPERM_READ, MEMPERM_DONTCARE);
}

}  // namespace

extern "C" {

Result hidInit(void) {
  if (!refcount::acquireFirst(&refCount)) return 0;

  Result rc = connect();
  if (R_FAILED(rc)) {
    disconnect(false);
    refcount::releaseLast(&refCount);
    return rc;
  }
  // The extra pad's failure is reported, but the input client stays connected.
  if (isNew3DS()) rc = irrstInit();
  kRepeat = kUp = kDown = kHeld = kOld = 0;
  tPos = {};
  cPos = {};
  aVec = {};
  gRate = {};
  return rc;
}

void hidExit(void) {
  if (!refcount::releaseLast(&refCount)) return;
  disconnect(true);
}

Result HIDUSER_GetHandles(Handle* outMemHandle, Handle* eventpad0, Handle* eventpad1,
                          Handle* eventaccel, Handle* eventgyro, Handle* eventdebugpad) {
  return ipc::send<0x000A0000>(session).copyAlways(
      ipc::out(3, outMemHandle), ipc::out(4, eventpad0), ipc::out(5, eventpad1),
      ipc::out(6, eventaccel), ipc::out(7, eventgyro), ipc::out(8, eventdebugpad));
}

Result HIDUSER_EnableAccelerometer(void) {
  return ipc::send<0x00110000>(session).result();
}

Result HIDUSER_DisableAccelerometer(void) {
  return ipc::send<0x00120000>(session).result();
}

Result HIDUSER_EnableGyroscope(void) {
  return ipc::send<0x00130000>(session).result();
}

Result HIDUSER_DisableGyroscope(void) {
  return ipc::send<0x00140000>(session).result();
}

Result hidWaitForEvent(HID_Event id, bool nextEvent) {
  // An id that names no event, like a wait before hidInit, waits on no handle: the kernel
  // refuses it with its invalid-handle result.
  const Handle event = static_cast<unsigned>(id) < HIDEVENT_MAX ? events[id] : 0;
  if (nextEvent) svcClearEvent(event);
  return svcWaitSynchronization(event, U64_MAX);
}

}  // extern "C"
