// The file-system service client.
#include <3ds/services/fs.h>

#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/ipc_command.h"
#include "services/ref_count.h"

namespace {

Handle fsuHandle;
s32 fsuRefCount;

}  // namespace

extern "C" {

Result fsInit(void) {
  if (!refcount::acquireFirst(&fsuRefCount)) return 0;

  // A refused lookup still leaves a word in the handle: it is no session and must not be
  // kept, or fsExit would close whatever handle happens to have that value.
  Handle session;
  Result rc = srvGetServiceHandle(&session, "fs:USER");
  if (R_SUCCEEDED(rc)) {
    fsuHandle = session;
    rc = FSUSER_Initialize(fsuHandle);
  }
  if (R_FAILED(rc)) fsExit();
  return rc;
}

void fsExit(void) {
  if (!refcount::releaseLast(&fsuRefCount)) return;
  if (fsuHandle != 0) svcCloseHandle(fsuHandle);
  fsuHandle = 0;
}

Handle* fsGetSessionHandle(void) {
  return &fsuHandle;
}

Result FSUSER_Initialize(Handle session) {
  return ipc::send<0x08010002>(session, ipc::CurProcessHandle{}).result();
}

Result FSUSER_OpenArchive(FS_Archive* out, u32 archiveId, u32 pathType, const void* path,
                          u32 pathSize) {
  return ipc::send<0x080C00C2>(fsuHandle, archiveId, pathType, pathSize,
                               ipc::StaticBuffer{path, pathSize, 0})
      .copyOnSuccess(ipc::out(2, out));
}

Result FSUSER_CloseArchive(FS_Archive archive) {
  return ipc::send<0x080E0080>(fsuHandle, archive).result();
}

}  // extern "C"
