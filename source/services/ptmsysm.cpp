// The power service client: a session opened just long enough to send the CPU setting.
#include <3ds/services/ptmsysm.h>

#include "services/ipc_command.h"
#include "services/service_session.h"

namespace {

service_session::Session ptmSysm{"ptm:sysm"};

}  // namespace

extern "C" {

Result ptmSysmInit(void) {
  return ptmSysm.open();
}

void ptmSysmExit(void) {
  ptmSysm.close();
}

Result PTMSYSM_ConfigureNew3DSCPU(u8 value) {
  return ipc::send<0x08180040>(ptmSysm.handle, value).result();
}

}  // extern "C"
