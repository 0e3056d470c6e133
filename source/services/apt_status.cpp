// The application's status, which the frame loop polls and the applet event thread moves.
//
// Every change goes through aptSetStatus; only APP_RUNNING and APP_EXITING wake a main thread
// waiting in aptWaitStatusEvent (APP_APPLETSTARTED and APP_APPLETCLOSED would too, but never
// occur here). APP_SUSPENDING and APP_PREPARE_SLEEPMODE are found by polling, once a frame.
#include <3ds/os.h>
#include <3ds/services/apt.h>
#include <3ds/svc.h>

#include "services/apt_internal.h"

namespace {

APT_AppStatus aptStatus;
u32 aptStatusPower;

}  // namespace

void aptResetStatus(void) {
  LightLock_Init(&aptStatusMutex);
  aptStatus = APP_NOTINITIALIZED;
}

extern "C" {

void aptSetStatus(APT_AppStatus status) {
  LightLock_Lock(&aptStatusMutex);
  aptStatus = status;
  if (status == APP_RUNNING) __vexo_speedup_config();
  if (status == APP_RUNNING || status == APP_EXITING || status == APP_APPLETSTARTED ||
      status == APP_APPLETCLOSED) {
    svcSignalEvent(aptStatusEvent);
  }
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
