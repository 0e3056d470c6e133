// The GPU service client: the session and the service's commands.
#include <3ds/services/gspgpu.h>

#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/ipc_command.h"
#include "services/ref_count.h"

// Connects to the GPU service and sends its commands for the screens, the rendering right, video
// memory and the interrupt relay. They all go out on gspGpuHandle, so gspInit must have succeeded
// first; the gspExit that drops the last reference closes it.
Handle gspGpuHandle;

namespace {

s32 gspRefCount;

}  // namespace

extern "C" {

Result gspInit(void) {
  if (!refcount::acquireFirst(&gspRefCount)) return 0;
  Result rc = srvGetServiceHandle(&gspGpuHandle, "gsp::Gpu");
  // Drops the count directly rather than through gspExit, which would close a handle that was
  // never obtained.
  if (R_FAILED(rc)) refcount::releaseLast(&gspRefCount);
  return rc;
}

void gspExit(void) {
  if (refcount::releaseLast(&gspRefCount)) svcCloseHandle(gspGpuHandle);
}

// The screen number and the record's seven words make up the eight normal words the header
// announces (0x200 >> 6 = 8).
Result GSPGPU_SetBufferSwap(u32 screenid, GSPGPU_FramebufferInfo* framebufinfo) {
  return ipc::send<0x00050200>(gspGpuHandle, screenid, ipc::record(*framebufinfo)).result();
}

Result GSPGPU_FlushDataCache(const void* adr, u32 size) {
  return ipc::send<0x00080082>(gspGpuHandle, ipc::Address{adr}, size, ipc::kCurrentProcess)
      .result();
}

Result GSPGPU_SetLcdForceBlack(u8 flags) {
  return ipc::send<0x000B0040>(gspGpuHandle, flags).result();
}

Result GSPGPU_TriggerCmdReqQueue(void) {
  return ipc::send<0x000C0000>(gspGpuHandle).result();
}

// Both outputs are written even when the command fails, so check the result before using them. The
// memory handle is in word 4 because word 3 is its descriptor.
Result GSPGPU_RegisterInterruptRelayQueue(Handle eventHandle, u32 flags, Handle* outMemHandle,
                                          u8* threadID) {
  return ipc::send<0x00130042>(gspGpuHandle, flags, ipc::SharedHandle{eventHandle})
      .copyAlways(ipc::out(2, threadID), ipc::out(4, outMemHandle));
}

Result GSPGPU_UnregisterInterruptRelayQueue(void) {
  return ipc::send<0x00140000>(gspGpuHandle).result();
}

Result GSPGPU_AcquireRight(u8 flags) {
  return ipc::send<0x00160042>(gspGpuHandle, flags, ipc::kCurrentProcess).result();
}

Result GSPGPU_ReleaseRight(void) {
  return ipc::send<0x00170000>(gspGpuHandle).result();
}

Result GSPGPU_ImportDisplayCaptureInfo(GSPGPU_CaptureInfo* captureinfo) {
  return ipc::send<0x00180000>(gspGpuHandle).copyOnSuccess(ipc::out(2, captureinfo));
}

Result GSPGPU_SaveVramSysArea(void) {
  return ipc::send<0x00190000>(gspGpuHandle).result();
}

Result GSPGPU_RestoreVramSysArea(void) {
  return ipc::send<0x001A0000>(gspGpuHandle).result();
}

}  // extern "C"
