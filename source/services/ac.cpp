// The network status client.
#include <3ds/services/ac.h>

#include "services/ipc_command.h"
#include "services/service_session.h"

namespace {

// Both commands below send on this session's handle, so acInit must have succeeded first.
service_session::Session acu{"ac:u"};

}  // namespace

extern "C" {

Result acInit(void) {
  return acu.open();
}

void acExit(void) {
  acu.close();
}

// Word 2 follows the reply's header and result; a failed command leaves out unwritten.
Result ACU_GetStatus(u32* out) {
  return ipc::send<0x000C0000>(acu.handle).copyOnSuccess(ipc::out(2, out));
}

Result ACU_GetWifiStatus(u32* out) {
  return ipc::send<0x000D0000>(acu.handle).copyOnSuccess(ipc::out(2, out));
}

}  // extern "C"
