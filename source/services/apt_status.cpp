// The application's status, which the frame loop polls and the applet event thread moves.
//
// Every change goes through aptSetStatus, or aptSwapStatus where the change must not undo one
// the other thread made meanwhile; only APP_RUNNING, APP_EXITING and APP_APPLETSTARTED (a
// library applet has the screens) wake a main thread waiting in aptWaitStatusEvent
// (APP_APPLETCLOSED would too, but never occurs here). APP_SUSPENDING and
// APP_PREPARE_SLEEPMODE are found by polling, once a frame.
#include <3ds/os.h>
#include <3ds/services/apt.h>
#include <3ds/svc.h>

#include "services/apt_internal.h"

namespace {

APT_AppStatus aptStatus;
u32 aptStatusPower;

// With the lock held.
void storeStatus(APT_AppStatus status) {
  aptStatus = status;
  if (status == APP_RUNNING) __vexo_speedup_config();
  if (status == APP_RUNNING || status == APP_EXITING || status == APP_APPLETSTARTED ||
      status == APP_APPLETCLOSED) {
    svcSignalEvent(aptStatusEvent);
  }
}

}  // namespace

bool aptSwapStatus(APT_AppStatus from, APT_AppStatus to) {
  LightLock_Lock(&aptStatusMutex);
  const bool swapped = aptStatus == from;
  if (swapped) storeStatus(to);
  LightLock_Unlock(&aptStatusMutex);
  return swapped;
}

void aptResetStatus(void) {
  LightLock_Init(&aptStatusMutex);
  aptStatus = APP_NOTINITIALIZED;
}

extern "C" {

void aptSetStatus(APT_AppStatus status) {
  LightLock_Lock(&aptStatusMutex);
  storeStatus(status);
  LightLock_Unlock(&aptStatusMutex);
}

APT_AppStatus aptGetStatus(void) {
  LightLock_Lock(&aptStatusMutex);
  const APT_AppStatus status = aptStatus;
  LightLock_Unlock(&aptStatusMutex);
  return status;
}

u32 aptGetStatusPower(void) {
  LightLock_Lock(&aptStatusMutex);
  const u32 power = aptStatusPower;
  LightLock_Unlock(&aptStatusMutex);
  return power;
}

void aptSetStatusPower(u32 status) {
  LightLock_Lock(&aptStatusMutex);
  aptStatusPower = status;
  LightLock_Unlock(&aptStatusMutex);
}

void aptWaitStatusEvent(void) {
  svcWaitSynchronization(aptStatusEvent, U64_MAX);
  svcClearEvent(aptStatusEvent);
}

}  // extern "C"
