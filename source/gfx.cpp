// The framebuffer manager: starting and stopping it, and the state it keeps.
//
// gfxInit goes through its steps in order: GPU session, an address range for the shared
// memory, the GPU right, the relay event, the relay registration (which hands out the shared
// memory and this client's index), the mapping, the six buffers, and the relay's event thread.
// A step that fails ends the start there: what the earlier steps set up is undone in reverse
// (the same undo gfxExit does for a complete start), and the manager stays uninitialised, so
// no buffer that was never obtained is handed out, drawn into, flushed or shown. A second
// gfxInit while started does nothing: starting again over a running start would register a
// second relay, which the service refuses, and undoing that would tear down the first.
#include <3ds/allocator/linear.h>
#include <3ds/allocator/mappable.h>
#include <3ds/allocator/vram.h>
#include <3ds/gfx.h>
#include <3ds/svc.h>

#include "gfx_state.h"

u8* gfxTopLeftFramebuffers[2];
u8* gfxTopRightFramebuffers[2];
u8* gfxBottomFramebuffers[2];
GSPGPU_FramebufferInfo topFramebufferInfo;
GSPGPU_FramebufferInfo bottomFramebufferInfo;
u8* gfxSharedMemory;
Handle gspSharedMemHandle;
u8 gfxThreadID;
Handle gspEvent;

namespace gfx {

GSPGPU_FramebufferFormats topFormat = GSP_BGR8_OES;
GSPGPU_FramebufferFormats botFormat = GSP_BGR8_OES;
s32 doubleBuf[2] = {1, 1};
u8 currentBuffer[2];
bool enable3d;
bool enableWide;
bool topLeftWide;
void* (*screenAlloc)(size_t);
void (*screenFree)(void*);

}  // namespace gfx

using namespace gfx;

namespace {

// How far a start got: each step is undone when a later one fails, or by gfxExit.
enum class Reached {
  Nothing,
  Session,       // gspInit
  AddressRange,  // gfxSharedMemory
  Right,         // GSPGPU_AcquireRight
  RelayEvent,    // gspEvent
  RelayQueue,    // registered; gspSharedMemHandle and gfxThreadID handed out
  Mapped,        // the shared memory at gfxSharedMemory
  Buffers,       // all six framebuffers
  EventThread,   // gspInitEventHandler
};

// The six buffers in the order they are taken; they are given back in the reverse order.
u8** const kBuffersInOrder[6] = {
    &gfxTopLeftFramebuffers[0], &gfxTopLeftFramebuffers[1],  &gfxBottomFramebuffers[0],
    &gfxBottomFramebuffers[1],  &gfxTopRightFramebuffers[0], &gfxTopRightFramebuffers[1],
};

// Takes the six buffers; when one cannot be had, gives back those taken and clears them all.
bool takeBuffers(void* (*alloc)(size_t), void (*release)(void*), u32 topSize, u32 bottomSize) {
  const u32 sizes[6] = {topSize, topSize, bottomSize, bottomSize, topSize, topSize};
  for (int i = 0; i < 6; i++) {
    *kBuffersInOrder[i] = static_cast<u8*>(alloc(sizes[i]));
    if (*kBuffersInOrder[i] != nullptr) continue;
    while (--i >= 0) release(*kBuffersInOrder[i]);
    for (u8** buffer : kBuffersInOrder) *buffer = nullptr;
    return false;
  }
  return true;
}

void undo(Reached reached, void (*release)(void*)) {
  if (reached >= Reached::EventThread) gspExitEventHandler();
  // The addresses stay in the arrays, as the console's manager leaves them; nothing hands
  // them out once screenFree is null.
  if (reached >= Reached::Buffers) {
    for (int i = 5; i >= 0; i--) release(*kBuffersInOrder[i]);
  }
  if (reached >= Reached::Mapped) {
    svcUnmapMemoryBlock(gspSharedMemHandle, reinterpret_cast<uintptr_t>(gfxSharedMemory));
  }
  if (reached >= Reached::RelayQueue) GSPGPU_UnregisterInterruptRelayQueue();
  if (gspSharedMemHandle != 0) svcCloseHandle(gspSharedMemHandle);
  gspSharedMemHandle = 0;
  if (reached >= Reached::AddressRange && gfxSharedMemory != nullptr) {
    mappableFree(gfxSharedMemory);
    gfxSharedMemory = nullptr;
  }
  if (reached >= Reached::RelayEvent) svcCloseHandle(gspEvent);
  if (reached >= Reached::Right) GSPGPU_ReleaseRight();
  if (reached >= Reached::Session) gspExit();
}

// The steps up to the buffers; how far they got.
Reached connect() {
  if (R_FAILED(gspInit())) return Reached::Nothing;
  gfxSharedMemory = static_cast<u8*>(mappableAlloc(0x1000));
  if (gfxSharedMemory == nullptr) return Reached::Session;
  if (R_FAILED(GSPGPU_AcquireRight(0))) return Reached::AddressRange;
  if (R_FAILED(svcCreateEvent(&gspEvent, RESET_ONESHOT))) return Reached::Right;
  // A refused registration may still have handed out a handle: undo closes it.
  gspSharedMemHandle = 0;
  if (R_FAILED(
          GSPGPU_RegisterInterruptRelayQueue(gspEvent, 0x1, &gspSharedMemHandle, &gfxThreadID))) {
    return Reached::RelayEvent;
  }
  const Result mapped =
      svcMapMemoryBlock(gspSharedMemHandle, reinterpret_cast<uintptr_t>(gfxSharedMemory),
                        static_cast<MemPerm>(MEMPERM_READ | MEMPERM_WRITE), MEMPERM_DONTCARE);
  if (R_FAILED(mapped)) return Reached::RelayQueue;
  return Reached::Mapped;
}

}  // namespace

extern "C" {

void gfxInit(GSPGPU_FramebufferFormats topFormatArg, GSPGPU_FramebufferFormats bottomFormatArg,
             bool vrambuffers) {
  if (initialised()) return;
  void* (*alloc)(size_t) = vrambuffers ? vramAlloc : linearAlloc;
  void (*release)(void*) = vrambuffers ? vramFree : linearFree;

  Reached reached = connect();
  if (reached == Reached::Mapped) {
    const u32 topSize = kTopPixels * __get_bytes_per_pixel(topFormatArg);
    const u32 bottomSize = kBottomPixels * __get_bytes_per_pixel(bottomFormatArg);
    if (takeBuffers(alloc, release, topSize, bottomSize)) reached = Reached::Buffers;
  }
  if (reached == Reached::Buffers) {
    topFormat = topFormatArg;
    botFormat = bottomFormatArg;
    enable3d = false;
    enableWide = false;
    topLeftWide = false;
    gfxSetFramebufferInfo(GFX_TOP, 0);
    gfxSetFramebufferInfo(GFX_BOTTOM, 0);
    currentBuffer[0] = 0;
    currentBuffer[1] = 0;
    if (R_SUCCEEDED(gspInitEventHandler(gspEvent, gfxSharedMemory, gfxThreadID))) {
      reached = Reached::EventThread;
    }
  }
  if (reached != Reached::EventThread) {
    undo(reached, release);
    return;
  }
  screenAlloc = alloc;
  screenFree = release;
  gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  GSPGPU_SetLcdForceBlack(0);
}

void gfxInitDefault(void) {
  gfxInit(GSP_BGR8_OES, GSP_BGR8_OES, false);
}

void gfxExit(void) {
  if (screenFree == nullptr) return;
  undo(Reached::EventThread, screenFree);
  screenAlloc = nullptr;
  screenFree = nullptr;
}

}  // extern "C"
