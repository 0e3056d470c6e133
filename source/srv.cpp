// The service manager client.
#include <3ds/srv.h>

#include <3ds/env.h>
#include <3ds/svc.h>

#include <string.h>

#include "services/ipc_command.h"
#include "services/ref_count.h"

namespace {

Handle srvHandle;
s32 srvRefCount;

// A service name as GetServiceHandle carries it: the first 8 characters, zero-padded when
// shorter (a name of 8 or more fills both words with no terminator), and the full length.
struct ServiceName {
  u32 head;
  u32 tail;
  u32 length;

  explicit ServiceName(const char* name) {
    char bytes[8] = {};
    for (size_t i = 0; i < sizeof(bytes) && name[i] != '\0'; i++) bytes[i] = name[i];
    memcpy(&head, bytes, 4);
    memcpy(&tail, bytes + 4, 4);
    length = strlen(name);
  }
};

}  // namespace

extern "C" {

Result srvInit(void) {
  if (!refcount::acquireFirst(&srvRefCount)) return 0;

  Result rc = svcConnectToPort(&srvHandle, "srv:");
  if (R_SUCCEEDED(rc)) rc = srvRegisterClient();
  if (R_FAILED(rc)) srvExit();
  return rc;
}

void srvExit(void) {
  if (!refcount::releaseLast(&srvRefCount)) return;
  if (srvHandle != 0) svcCloseHandle(srvHandle);
  srvHandle = 0;
}

Handle* srvGetSessionHandle(void) {
  return &srvHandle;
}

Result srvRegisterClient(void) {
  return ipc::send<0x00010002>(srvHandle, ipc::CurProcessHandle{}).result();
}

Result srvGetServiceHandleDirect(Handle* out, const char* name) {
  ServiceName encoded(name);
  constexpr u32 flags = 0;
  return ipc::send<0x00050100>(srvHandle, encoded.head, encoded.tail, encoded.length, flags)
      .copyAlways(ipc::out(3, out));
}

Result srvGetServiceHandle(Handle* out, const char* name) {
  // The loader's handle stays in its list; the caller gets a duplicate it may close.
  Handle listed = envGetHandle(name);
  if (listed != 0) return svcDuplicateHandle(out, listed);
  return srvGetServiceHandleDirect(out, name);
}

}  // extern "C"
