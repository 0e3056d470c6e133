// The applet event thread: the only place where the applet manager's notifications and
// parameters are fetched. It waits on the notification event, the parameter event and the
// module's close event, answers the applet manager where it expects an answer, and turns the
// rest into status changes for the main thread.
//
// Sleep handshake: on "prepare to sleep" the thread sets APP_PREPARE_SLEEPMODE and blocks on
// aptSleepSync until the main thread, at its next aptMainLoop, consents; only then does it
// answer the applet manager. Until then it fetches nothing else, the close event included.
#include <3ds/services/apt.h>
#include <3ds/services/gspgpu.h>
#include <3ds/svc.h>

#include "services/apt_internal.h"

namespace {

constexpr s64 kForever = -1;

APT_AppStatus aptStatusBeforeSleep;

void __handle_notification(void) {
  APT_Signal kind = static_cast<APT_Signal>(0);
  aptOpenSession();
  const Result rc = APT_InquireNotification(currentAppId, &kind);
  aptCloseSession();
  if (R_FAILED(rc)) return;

  switch (kind) {
    case APTSIGNAL_HOMEBUTTON:
    case APTSIGNAL_POWERBUTTON:
      // A button while the HOME menu or sleep has the screens is not the application's.
      if (aptGetStatus() != APP_RUNNING) return;
      aptOpenSession();
      APT_ReplySleepQuery(currentAppId, 0);
      aptCloseSession();
      aptSetStatusPower(kind == APTSIGNAL_POWERBUTTON ? 1 : 0);
      aptSetStatus(APP_SUSPENDING);
      return;
    case APTSIGNAL_PREPARESLEEP:
      aptStatusBeforeSleep = aptGetStatus();
      aptSetStatus(APP_PREPARE_SLEEPMODE);
      // Only a main thread in its frame loop can consent. One parked in aptInit (waiting for
      // the start) or in aptReturnToMenu (the HOME menu has the screens) draws nothing and
      // would never reach aptMainLoop while this thread waits: the thread consents for it.
      if (aptStatusBeforeSleep == APP_RUNNING || aptStatusBeforeSleep == APP_SUSPENDING) {
        svcWaitSynchronization(aptSleepSync, kForever);
        svcClearEvent(aptSleepSync);
      }
      aptOpenSession();
      APT_ReplySleepQuery(currentAppId, 1);
      aptCloseSession();
      return;
    case APTSIGNAL_ENTERSLEEP:
      if (aptGetStatus() != APP_PREPARE_SLEEPMODE) return;
      aptSetStatus(APP_SLEEPMODE);
      aptOpenSession();
      APT_ReplySleepNotificationComplete(currentAppId);
      aptCloseSession();
      return;
    case APTSIGNAL_WAKEUP:
      if (aptGetStatus() != APP_SLEEPMODE) return;
      if (aptStatusBeforeSleep == APP_RUNNING) GSPGPU_SetLcdForceBlack(0);
      aptSetStatus(aptStatusBeforeSleep);
      // A HOME press the main thread had not acted on yet: it waits for a status change since
      // it consented, and must now go on to hand the screens over.
      if (aptStatusBeforeSleep == APP_SUSPENDING) svcSignalEvent(aptStatusEvent);
      return;
    default:
      return;
  }
}

// False when the thread is to end.
bool __handle_incoming_parameter(void) {
  u8 type = 0;
  u32 size = 0;
  aptOpenSession();
  const Result rc =
      APT_ReceiveParameter(currentAppId, sizeof aptParameters, aptParameters, &size, &type);
  aptCloseSession();
  // Without a delivered parameter there is no type to act on: the wake-up is dropped.
  if (R_FAILED(rc)) return true;

  switch (type) {
    case APTPARAM_START:
      aptAppStarted();
      break;
    case APTPARAM_RETURN:
      if (aptGetStatus() == APP_NOTINITIALIZED) {
        aptAppStarted();
        break;
      }
      GSPGPU_AcquireRight(0);
      GSPGPU_RestoreVramSysArea();
      aptAppletUtility_Exit_RetToApp(0);
      aptSetStatus(APP_RUNNING);
      break;
    case APTPARAM_APPLET_ANSWER:
      // A library applet closed (apt_library.cpp): the screens come back with its answer.
      if (!aptStoreAppletAnswer(aptParameters, size)) break;
      GSPGPU_AcquireRight(0);
      GSPGPU_RestoreVramSysArea();
      aptSetStatus(APP_RUNNING);
      break;
    case APTPARAM_CLOSE:
      aptSetStatus(APP_EXITING);
      return false;
    default:
      break;
  }
  return true;
}

}  // namespace

void aptEventHandler(void*) {
  for (;;) {
    s32 index = -1;
    if (R_FAILED(svcWaitSynchronizationN(&index, aptEvents, 3, false, kForever))) continue;
    svcClearEvent(aptEvents[index]);
    switch (index) {
      case 0:
        __handle_notification();
        break;
      case 1:
        if (!__handle_incoming_parameter()) return;
        break;
      case 2:
        return;
      default:
        break;
    }
  }
}
