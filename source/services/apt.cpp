// The application's side of the applet manager, on the main thread: registration at start-up,
// the status the frame loop polls, the hand-over of the screens to the HOME menu, the main
// thread's half of the sleep handshake, and unregistration at exit. What the applet manager
// says arrives on the applet event thread (apt_events.cpp), which moves the status.
//
// The status itself and its setter are in apt_status.cpp.
#include <3ds/env.h>
#include <3ds/os.h>
#include <3ds/services/apt.h>
#include <3ds/services/gspgpu.h>
#include <3ds/svc.h>

#include "internal.h"
#include "services/apt_internal.h"
#include "services/ref_count.h"

NS_APPID currentAppId;
Handle aptStatusEvent;
Handle aptSleepSync;
Handle aptEvents[3];
Thread aptEventHandlerThread;
u32 aptParameters[0x1000 / 4];

namespace {

s32 aptRefCount;

constexpr u64 kForever = U64_MAX;
constexpr size_t kEventThreadStack = 0x1000;
constexpr int kEventThreadPriority = 0x31;
constexpr int kDefaultProcessor = -2;
// aptInit's result when the event thread cannot be created: out of resource, out of memory.
constexpr Result kNoEventThread = static_cast<Result>(0xD8604C3A);

const u8 kUtilityInput7a[] = {0x10, 0, 0, 0};
const u8 kUtilityInput7b[] = {0x01, 0, 0, 0};
const u8 kUtilityInput6[] = {0x01, 0, 0, 0};
const u8 kUtilityInput4[] = {0x00};

void closeHandle(Handle* handle) {
  if (*handle != 0) svcCloseHandle(*handle);
  *handle = 0;
}

// Everything a registration opened, given back. A failed aptInit leaves nothing behind, so the
// next one starts afresh and no handle outlives the attempt.
void closeRegistrationHandles(void) {
  closeHandle(&aptEvents[2]);
  closeHandle(&aptSleepSync);
  closeHandle(&aptLockHandle);
  closeHandle(&aptStatusEvent);
  closeHandle(&aptEvents[0]);
  closeHandle(&aptEvents[1]);
}

// aptInit's failure exit. An application that got as far as registering is unregistered
// again, so that the next aptInit can register it anew.
Result failInit(Result rc, bool registered) {
  if (registered) inSession([] { return APT_Finalize(currentAppId); });
  closeRegistrationHandles();
  refcount::releaseLast(&aptRefCount);
  return rc;
}

}  // namespace

void aptUtility(u32 id, const u8* input, u32 size) {
  u8 output = 0;
  inSession([&] {
    return APT_AppletUtility(nullptr, id, size, const_cast<u8*>(input), sizeof output, &output);
  });
}

extern "C" {

bool aptIsReinit(void) {
  return (envGetSystemRunFlags() & RUNFLAG_APTREINIT) != 0;
}

bool aptIsCrippled(void) {
  return (envGetSystemRunFlags() & (RUNFLAG_APTWORKAROUND | RUNFLAG_APTREINIT)) ==
         RUNFLAG_APTWORKAROUND;
}

void aptSignalReadyForSleep(void) {
  svcSignalEvent(aptSleepSync);
}

void aptAppStarted(void) {
  aptSetStatus(APP_RUNNING);
  svcClearEvent(aptStatusEvent);
  if (aptIsCrippled()) return;
  aptUtility(7, kUtilityInput7a, sizeof kUtilityInput7a);
  aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
  aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
}

void aptAppletUtility_Exit_RetToApp(u32 type) {
  aptUtility(7, kUtilityInput7a, sizeof kUtilityInput7a);
  aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
  aptUtility(7, kUtilityInput7b, sizeof kUtilityInput7b);
  aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
  aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
  if (type != 0) aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
}

Result aptInit(void) {
  if (!refcount::acquireFirst(&aptRefCount)) return 0;

  // The lock is set up below: the very first command goes out on a session of its own.
  Result rc = __apt_initservicehandle();
  if (R_FAILED(rc)) return failInit(rc, false);
  rc = APT_GetLockHandle(0, &aptLockHandle);
  svcCloseHandle(aptuHandle);
  aptuHandle = 0;
  if (R_FAILED(rc)) {
    aptLockHandle = 0;  // a refused request's reply carries no handle
    return failInit(rc, false);
  }

  currentAppId = static_cast<NS_APPID>(envGetAptAppId() & 0xFFFF);
  svcCreateEvent(&aptStatusEvent, RESET_ONESHOT);
  svcCreateEvent(&aptSleepSync, RESET_ONESHOT);
  aptResetStatus();

  if (aptIsCrippled()) {
    aptAppStarted();
    return 0;
  }

  rc = inSession([] { return APT_Initialize(currentAppId, &aptEvents[0], &aptEvents[1]); });
  if (R_FAILED(rc)) {
    aptEvents[0] = aptEvents[1] = 0;
    return failInit(rc, false);
  }
  rc = inSession([] { return APT_Enable(0); });
  if (R_FAILED(rc)) return failInit(rc, true);
  svcCreateEvent(&aptEvents[2], RESET_ONESHOT);
  if (aptIsReinit()) {
    inSession([] { return APT_PrepareToJumpToApplication(0); });
    inSession([] { return APT_JumpToApplication(nullptr, 0, 0); });
  }
  rc = inSession([] { return APT_NotifyToWait(currentAppId); });
  if (R_FAILED(rc)) return failInit(rc, true);

  aptEventHandlerThread = threadCreate(aptEventHandler, nullptr, kEventThreadStack,
                                       kEventThreadPriority, kDefaultProcessor, false);
  // Without the thread nothing would ever move the status: waiting for it would never end.
  if (aptEventHandlerThread == nullptr) return failInit(kNoEventThread, true);
  aptWaitStatusEvent();
  return 0;
}

void aptExit(void) {
  if (!refcount::releaseLast(&aptRefCount)) return;
  const bool crippled = aptIsCrippled();
  if (!crippled) aptAppletUtility_Exit_RetToApp(0);
  if (aptGetStatusPower() == 1) inSession([] { return APT_ReplySleepQuery(currentAppId, 0); });
  if (!crippled) {
    if (aptGetStatus() == APP_EXITING || !aptIsReinit()) {
      inSession([] { return APT_PrepareToCloseApplication(1); });
      inSession([] { return APT_CloseApplication(nullptr, 0, 0); });
      // Closed for good: the process ends instead of going back to the loader.
      if (aptIsReinit()) __system_retAddr = nullptr;
    } else {
      inSession([] { return APT_Finalize(currentAppId); });
    }
  }
  if (aptEventHandlerThread != nullptr) {
    // A sleep query that came after the last aptMainLoop would hold the thread before it
    // sees the close event: the leaving main thread consents.
    svcSignalEvent(aptSleepSync);
    svcSignalEvent(aptEvents[2]);
    threadJoin(aptEventHandlerThread, kForever);
    threadFree(aptEventHandlerThread);
    aptEventHandlerThread = nullptr;
  }
  closeRegistrationHandles();
}

bool aptMainLoop(void) {
  // Not registered (the applet manager could not be reached, or the app never asked): nothing
  // will ever move the status, so the app runs as in the crippled mode, never suspended, and
  // its frame loop ends by its own choice.
  if (__atomic_load_n(&aptRefCount, __ATOMIC_ACQUIRE) == 0) return true;
  for (;;) {
    switch (aptGetStatus()) {
      case APP_RUNNING:
        return true;
      case APP_EXITING:
        return false;
      case APP_SUSPENDING:
        aptReturnToMenu();
        break;
      case APP_PREPARE_SLEEPMODE:
        aptSignalReadyForSleep();
        aptWaitStatusEvent();
        break;
      default:
        aptWaitStatusEvent();
        break;
    }
  }
}

void aptReturnToMenu(void) {
  if (aptIsCrippled()) {
    svcClearEvent(aptStatusEvent);
    aptSetStatus(APP_EXITING);
    return;
  }
  const bool homeButton = aptGetStatusPower() == 0;
  if (homeButton) aptUtility(6, kUtilityInput6, sizeof kUtilityInput6);
  svcClearEvent(aptStatusEvent);
  aptSetStatus(APP_SUSPENDED);
  inSession([] { return APT_PrepareToJumpToHomeMenu(); });
  GSPGPU_SaveVramSysArea();
  for (u32& word : __ns_capinfo) word = 0;
  aptInitCaptureInfo(__ns_capinfo);
  const NS_APPID menu = aptGetMenuAppID();
  inSession([menu] {
    return APT_SendParameter(currentAppId, menu, sizeof __ns_capinfo, __ns_capinfo, 0, 0x10);
  });
  inSession([] { return APT_SendCaptureBufferInfo(sizeof __ns_capinfo, __ns_capinfo); });
  GSPGPU_ReleaseRight();
  inSession([] { return APT_JumpToHomeMenu(nullptr, 0, 0); });
  inSession([] { return APT_NotifyToWait(currentAppId); });
  if (homeButton) aptUtility(4, kUtilityInput4, sizeof kUtilityInput4);
  aptWaitStatusEvent();
}

}  // extern "C"
