// State shared by the applet manager client's files: the session and its lock, the module's
// kernel events, and the status the frame loop polls.
//
// One lock, aptStatusMutex, guards the status, the power flag and every use of aptuHandle
// (open session, one command, close session). It is never held across a wait, and never taken
// twice: it is not recursive.
#pragma once

#include <3ds/services/apt.h>
#include <3ds/synchronization.h>
#include <3ds/thread.h>
#include <3ds/types.h>

extern Handle aptuHandle;
extern LightLock aptStatusMutex;
extern Handle aptLockHandle;
extern u32 __ns_capinfo[8];

extern NS_APPID currentAppId;
extern Handle aptStatusEvent;
extern Handle aptSleepSync;
// [0] notification event, [1] parameter event (both from APT_Initialize), [2] close event.
extern Handle aptEvents[3];
extern Thread aptEventHandlerThread;
extern u32 aptParameters[0x1000 / 4];

// A fresh session to the applet manager in aptuHandle, trying the service name that worked
// last time first. On failure aptuHandle is 0, so the command that follows fails on the
// kernel's invalid-handle result and the close skips it.
Result __apt_initservicehandle(void);

// aptSetStatus(to) only while the status is `from`; whether it was.
bool aptSwapStatus(APT_AppStatus from, APT_AppStatus to);

// aptInit's first store of the status (APP_NOTINITIALIZED), with the lock set up afresh.
void aptResetStatus(void);

// The applet event thread's entry.
void aptEventHandler(void* arg);

// One command in a session of its own; the result is the command's.
template <typename Command>
Result inSession(Command command) {
  aptOpenSession();
  const Result rc = command();
  aptCloseSession();
  return rc;
}

// The applet event thread hands a library applet's answer (parameter 0xA, `size` bytes) to
// the main thread waiting in aptLaunchLibraryApplet; false when no launch waits for one.
bool aptStoreAppletAnswer(const void* data, u32 size);

// Utility command `id` with `size` input bytes and a one-byte output, in its own session.
void aptUtility(u32 id, const u8* input, u32 size);
