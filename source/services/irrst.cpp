// The extra-pad client ("ir:rst", New 3DS): its connection, its commands and its scan.
//
//   0x00  header (input_section.h)
//   0x18  ring of 8 entries of 16 bytes: +0 buttons held (ZL, ZR, C-stick)
#include <3ds/services/irrst.h>

#include <3ds/allocator/mappable.h>
#include <3ds/env.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/input_section.h"
#include "services/ipc_command.h"
#include "services/ref_count.h"

namespace {

constexpr unsigned kRing = 0x18 / 4, kEntryWords = 16 / 4;

s32 irrstRefCount;
Handle irrstHandle;
Handle irrstEvent;
Handle irrstMemHandle;
const vu32* irrstSharedMem;
u32 kHeld;

u32 addressOf(const volatile void* p) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

void closeHandle(Handle& handle) {
  if (handle != 0) svcCloseHandle(handle);
  handle = 0;
}

// A session the loader handed over is already initialised, and stays so after this process.
bool handedOver() {
  return envGetHandle("ir:rst") != 0;
}

Result connect() {
  // As with the input service: a refused reply's handle words are not this process's.
  Handle found;
  Result rc = srvGetServiceHandle(&found, "ir:rst");
  if (R_FAILED(rc)) return rc;
  irrstHandle = found;

  Handle mem, event;
  rc = IRRST_GetHandles(&mem, &event);
  if (R_FAILED(rc)) return rc;
  irrstMemHandle = mem;
  irrstEvent = event;

  if (!handedOver()) IRRST_Initialize(10, 0);

  void* range = mappableAlloc(IRRST_SHAREDMEM_SIZE);
  if (range == nullptr) return -1;
  irrstSharedMem = static_cast<const vu32*>(range);
  return svcMapMemoryBlock(irrstMemHandle, addressOf(range), MEMPERM_READ, MEMPERM_DONTCARE);
}

void release() {
  mappableFree(const_cast<u32*>(irrstSharedMem));
  irrstSharedMem = nullptr;
}

}  // namespace

extern "C" {

Result irrstInit(void) {
  if (!refcount::acquireFirst(&irrstRefCount)) return 0;

  Result rc = connect();
  if (R_FAILED(rc)) {
    closeHandle(irrstEvent);
    closeHandle(irrstMemHandle);
    closeHandle(irrstHandle);
    release();
    refcount::releaseLast(&irrstRefCount);
    return rc;
  }
  kHeld = 0;
  return 0;
}

void irrstExit(void) {
  if (!refcount::releaseLast(&irrstRefCount)) return;
  closeHandle(irrstEvent);
  svcUnmapMemoryBlock(irrstMemHandle, addressOf(irrstSharedMem));
  if (!handedOver()) IRRST_Shutdown();
  closeHandle(irrstMemHandle);
  closeHandle(irrstHandle);
  release();
}

bool irrstCheckSectionUpdateTime(const vu32* section, u32 index) {
  return input_section::updated(section, index);
}

void irrstScanInput(void) {
  if (irrstRefCount == 0) return;
  kHeld = 0;
  if (irrstSharedMem == nullptr) return;  // another thread's irrstInit is still connecting
  const u32 index = input_section::newestIndex(irrstSharedMem);
  if (irrstCheckSectionUpdateTime(irrstSharedMem, index))
    kHeld = irrstSharedMem[kRing + input_section::entry(index) * kEntryWords];
}

u32 irrstKeysHeld(void) {
  return irrstRefCount > 0 ? kHeld : 0;
}

Result IRRST_GetHandles(Handle* outMemHandle, Handle* outEventHandle) {
  return ipc::send<0x00010000>(irrstHandle)
      .copyAlways(ipc::out(3, outMemHandle), ipc::out(4, outEventHandle));
}

Result IRRST_Initialize(u32 unk1, u8 unk2) {
  return ipc::send<0x00020080>(irrstHandle, unk1, unk2).result();
}

Result IRRST_Shutdown(void) {
  return ipc::send<0x00030000>(irrstHandle).result();
}

}  // extern "C"
