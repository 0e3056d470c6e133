// Sessions with the applet manager, and the queries built on one command each.
//
// Every command goes out as: take the applet lock, open a session, one command, close the
// session, release the lock. The service name is searched once ("APT:U", "APT:S", "APT:A") and
// the one that worked is used directly from then on.
#include <3ds/services/apt.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/apt_internal.h"

Handle aptuHandle;
// Free from the start, so the New-3DS query works before aptInit has set the lock up.
LightLock aptStatusMutex = 1;
Handle aptLockHandle;
u32 __ns_capinfo[8];

namespace {

const char* __apt_servicestr;
const char* const __apt_servicenames[] = {"APT:U", "APT:S", "APT:A"};

u8 __apt_new3dsflag;
u32 __apt_new3dsflag_initialized;

// A refused lookup still leaves a word in its output that is no session: keep only a handle
// that was really obtained.
Result openNamed(const char* name) {
  Handle session = 0;
  const Result rc = srvGetServiceHandle(&session, name);
  aptuHandle = R_SUCCEEDED(rc) ? session : 0;
  return rc;
}

}  // namespace

Result __apt_initservicehandle(void) {
  if (__apt_servicestr != nullptr) return openNamed(__apt_servicestr);
  Result rc = -1;
  for (const char* name : __apt_servicenames) {
    rc = openNamed(name);
    if (R_SUCCEEDED(rc)) {
      __apt_servicestr = name;
      break;
    }
  }
  return rc;
}

extern "C" {

void aptOpenSession(void) {
  LightLock_Lock(&aptStatusMutex);
  __apt_initservicehandle();
}

void aptCloseSession(void) {
  if (aptuHandle != 0) svcCloseHandle(aptuHandle);
  aptuHandle = 0;
  LightLock_Unlock(&aptStatusMutex);
}

NS_APPID aptGetMenuAppID(void) {
  NS_APPID menu = static_cast<NS_APPID>(0);
  aptOpenSession();
  APT_GetAppletManInfo(0xFF, nullptr, nullptr, &menu, nullptr);
  aptCloseSession();
  return menu;
}

Result APT_CheckNew3DS(u8* out) {
  if (out == nullptr) return -1;
  *out = 0;
  if (__apt_new3dsflag_initialized) {
    *out = __apt_new3dsflag;
    return 0;
  }
  aptOpenSession();
  const Result rc = APT_CheckNew3DS_System(out);
  aptCloseSession();
  // A failed first query is remembered as "not a New 3DS": the service is asked only once.
  __apt_new3dsflag = *out;
  __apt_new3dsflag_initialized = 1;
  return rc;
}

}  // extern "C"
