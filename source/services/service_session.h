// A client's one session to a service that needs nothing else: the first init opens it, later
// ones only count, and the exit that balances the first closes it (ref_count.h). A refused
// lookup's handle word is no session, so only a granted one is kept.
#pragma once

#include <3ds/srv.h>
#include <3ds/svc.h>
#include <3ds/types.h>

#include "services/ref_count.h"

namespace service_session {

struct Session {
  const char* name;
  Handle handle = 0;
  s32 refCount = 0;

  Result open() {
    if (!refcount::acquireFirst(&refCount)) return 0;
    Handle session;
    const Result rc = srvGetServiceHandle(&session, name);
    if (R_SUCCEEDED(rc)) {
      handle = session;
    } else {
      refcount::releaseLast(&refCount);
    }
    return rc;
  }

  void close() {
    if (!refcount::releaseLast(&refCount)) return;
    svcCloseHandle(handle);
    handle = 0;
  }
};

}  // namespace service_session
