// The power service client, user side.
#include <3ds/services/ptmu.h>

#include "services/ipc_command.h"
#include "services/service_session.h"

namespace {

// Each getter sends a bare command over the counted session and takes reply word 2 as its answer,
// so ptmuInit must have succeeded first.
service_session::Session ptmu{"ptm:u"};

}  // namespace

extern "C" {

Result ptmuInit(void) {
  return ptmu.open();
}

void ptmuExit(void) {
  ptmu.close();
}

Result PTMU_GetAdapterState(u8* out) {
  // On a kernel or service failure *out keeps its old value.
  return ipc::send<0x00050000>(ptmu.handle).copyOnSuccess(ipc::out(2, out));
}

Result PTMU_GetShellState(u8* out) {
  return ipc::send<0x00060000>(ptmu.handle).copyOnSuccess(ipc::out(2, out));
}

Result PTMU_GetBatteryLevel(u8* out) {
  return ipc::send<0x00070000>(ptmu.handle).copyOnSuccess(ipc::out(2, out));
}

Result PTMU_GetBatteryChargeState(u8* out) {
  return ipc::send<0x00080000>(ptmu.handle).copyOnSuccess(ipc::out(2, out));
}

Result PTMU_GetPedometerState(u8* out) {
  return ipc::send<0x00090000>(ptmu.handle).copyOnSuccess(ipc::out(2, out));
}

Result PTMU_GetTotalStepCount(u32* steps) {
  // All 32 bits are kept here; a u8 output would turn 0x103 into 3.
  return ipc::send<0x000C0000>(ptmu.handle).copyOnSuccess(ipc::out(2, steps));
}

}  // extern "C"
