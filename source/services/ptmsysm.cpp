// The power service client: a session opened just long enough to send the CPU setting.
#include <3ds/services/ptmsysm.h>

#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/ipc_command.h"
#include "services/ref_count.h"

namespace {

Handle ptmSysmHandle;
s32 ptmSysmRefCount;

}  // namespace

extern "C" {

Result ptmSysmInit(void) {
  if (!refcount::acquireFirst(&ptmSysmRefCount)) return 0;
  // A refused lookup's handle word is no session: only a granted one is kept.
  Handle session;
  Result rc = srvGetServiceHandle(&session, "ptm:sysm");
  if (R_SUCCEEDED(rc)) {
    ptmSysmHandle = session;
  } else {
    refcount::releaseLast(&ptmSysmRefCount);
  }
  return rc;
}

void ptmSysmExit(void) {
  if (refcount::releaseLast(&ptmSysmRefCount)) svcCloseHandle(ptmSysmHandle);
}

Result PTMSYSM_ConfigureNew3DSCPU(u8 value) {
  return ipc::send<0x08180040>(ptmSysmHandle, value).result();
}

}  // extern "C"
