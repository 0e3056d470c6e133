// Library applets (the software keyboard, the error display): the application starts one with
// a parameter block, hands it the screens, and sleeps until it answers.
//
// Principle of operation
//
//  1. PrepareToStartLibraryApplet: the applet manager refuses an applet it cannot start now,
//     and nothing else has changed yet.
//  2. The answer slot is set to the caller's block; the video memory's system area is saved
//     and the capture-info record sent (the applet may show the application's screens behind
//     its own); the GPU right is given up. The status became APP_APPLETSTARTED first, only
//     from APP_RUNNING: in it the event thread leaves the HOME and power buttons to the
//     applet.
//  3. StartLibraryApplet with the block and the handle: the applet has the screens.
//  4. The applet's answer arrives on the event thread as parameter 0xA: it copies the answer
//     into the slot, takes the GPU right back, restores the video memory and sets APP_RUNNING,
//     which wakes the main thread here. Doing all of it on the event thread keeps the order the
//     applet manager relies on: a HOME press that closed the applet is notified after the
//     answer, and finds the application running, so the next aptMainLoop hands the screens to
//     the HOME menu as any HOME press does.
//  5. A close parameter (0xC) ends the wait with APP_EXITING instead.
#include <3ds/services/apt.h>
#include <3ds/services/gspgpu.h>
#include <3ds/svc.h>

#include <string.h>

#include "services/apt_internal.h"

namespace {

// What the applet manager answers an application that has not registered: without the event
// thread no answer would ever be fetched.
constexpr Result kNotRegistered = static_cast<Result>(0xC8A0CFFC);

// The launch waiting for an answer; guarded by aptStatusMutex.
void* answerSlot;
size_t answerRoom;

void setAnswerSlot(void* buf, size_t size) {
  LightLock_Lock(&aptStatusMutex);
  answerSlot = buf;
  answerRoom = size;
  LightLock_Unlock(&aptStatusMutex);
}

// The applet still shows: the status leaves APP_APPLETSTARTED only for its answer (APP_RUNNING,
// and right after it maybe APP_SUSPENDING for the button that closed it) or for the close
// (APP_EXITING). A sleep in between comes back to it.
bool waitsForAnswer(APT_AppStatus status) {
  return status == APP_APPLETSTARTED || status == APP_PREPARE_SLEEPMODE || status == APP_SLEEPMODE;
}

}  // namespace

bool aptStoreAppletAnswer(const void* data, u32 size) {
  LightLock_Lock(&aptStatusMutex);
  const bool waiting = answerSlot != nullptr;
  if (waiting) memcpy(answerSlot, data, size < answerRoom ? size : answerRoom);
  answerSlot = nullptr;
  LightLock_Unlock(&aptStatusMutex);
  return waiting;
}

extern "C" Result aptLaunchLibraryApplet(NS_APPID appId, void* buf, size_t bufSize, Handle handle) {
  if (aptEventHandlerThread == nullptr) return kNotRegistered;
  Result rc = inSession([appId] { return APT_PrepareToStartLibraryApplet(appId); });
  if (R_FAILED(rc)) return rc;

  // A HOME press or a close already on its way is the application's to act on first: the
  // applet is not started, and aptMainLoop does what the status asks.
  if (!aptSwapStatus(APP_RUNNING, APP_APPLETSTARTED)) return 0;
  svcClearEvent(aptStatusEvent);
  setAnswerSlot(buf, bufSize);
  GSPGPU_SaveVramSysArea();
  for (u32& word : __ns_capinfo) word = 0;
  aptInitCaptureInfo(__ns_capinfo);
  inSession([] { return APT_SendCaptureBufferInfo(sizeof __ns_capinfo, __ns_capinfo); });
  GSPGPU_ReleaseRight();

  rc = inSession([=] { return APT_StartLibraryApplet(appId, buf, bufSize, handle); });
  if (R_FAILED(rc)) {
    setAnswerSlot(nullptr, 0);
    GSPGPU_AcquireRight(0);
    GSPGPU_RestoreVramSysArea();
    // A close that came meanwhile stays.
    aptSwapStatus(APP_APPLETSTARTED, APP_RUNNING);
    svcClearEvent(aptStatusEvent);
    return rc;
  }
  while (waitsForAnswer(aptGetStatus())) aptWaitStatusEvent();
  // An answer that came before the first look left the event signalled.
  svcClearEvent(aptStatusEvent);
  setAnswerSlot(nullptr, 0);
  return 0;
}
