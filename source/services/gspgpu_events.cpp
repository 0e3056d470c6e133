// The GPU interrupt relay: the event thread that drains this process's relay queue and
// signals one kernel event per interrupt kind, and the waits on those events.
//
// The thread wakes on the relay event the service signals, drains the ring, and looks at
// gspRunEvents only before it waits and after the ring is drained: a stop request is noticed
// at the next wake-up (gspExitEventHandler signals the relay event itself, so one comes even
// without an interrupt), and what was pending then is still delivered.
#include <3ds/services/gspgpu.h>

#include <3ds/svc.h>
#include <3ds/thread.h>

#include "services/gsp_relay_queue.h"

namespace {

Handle gspEvents[GSPGPU_EVENT_MAX];
bool gspRunEvents;  // read and written with atomic builtins: the event thread polls it
Thread gspEventThread;
Handle gspEvent;
vu8* gspEventData;

constexpr size_t kEventThreadStack = 0x1000;
constexpr int kEventThreadPriority = 0x31;
constexpr int kEventThreadAffinity = -2;
constexpr u32 kQueueBytes = 0x40;
// The console's out-of-memory result: no stack and record for the event thread, or no thread
// from the kernel.
constexpr Result kNoEventThread = static_cast<Result>(0xD86007F3);

bool running() {
  return __atomic_load_n(&gspRunEvents, __ATOMIC_ACQUIRE);
}

void closeEvents(int count) {
  for (int i = 0; i < count; i++) {
    svcCloseHandle(gspEvents[i]);
    gspEvents[i] = 0;
  }
}

void gspEventThreadMain(void*) {
  while (running()) {
    svcWaitSynchronization(gspEvent, -1);
    svcClearEvent(gspEvent);
    for (int e; (e = gsp::popInterrupt(gspEventData)) != -1;) {
      if (e < GSPGPU_EVENT_MAX) svcSignalEvent(gspEvents[e]);
    }
  }
}

}  // namespace

extern "C" {

Result gspInitEventHandler(Handle _gspEvent, vu8* _gspSharedMem, u8 gspThreadId) {
  for (int i = 0; i < GSPGPU_EVENT_MAX; i++) {
    Result rc = svcCreateEvent(&gspEvents[i], RESET_ONESHOT);
    if (rc != 0) {
      closeEvents(i);
      return rc;
    }
  }
  gspEvent = _gspEvent;
  gspEventData = _gspSharedMem + kQueueBytes * gspThreadId;
  __atomic_store_n(&gspRunEvents, true, __ATOMIC_RELEASE);
  gspEventThread = threadCreate(gspEventThreadMain, nullptr, kEventThreadStack,
                                kEventThreadPriority, kEventThreadAffinity, false);
  // Without the thread nothing would ever signal the events: a wait for the vertical blank
  // would never end. Say so instead, with the relay stopped as it was.
  if (gspEventThread == nullptr) {
    __atomic_store_n(&gspRunEvents, false, __ATOMIC_RELEASE);
    closeEvents(GSPGPU_EVENT_MAX);
    return kNoEventThread;
  }
  return 0;
}

void gspExitEventHandler(void) {
  __atomic_store_n(&gspRunEvents, false, __ATOMIC_RELEASE);
  svcSignalEvent(gspEvent);
  threadJoin(gspEventThread, U64_MAX);
  threadFree(gspEventThread);
  gspEventThread = nullptr;
  closeEvents(GSPGPU_EVENT_MAX);
}

void gspWaitForEvent(GSPGPU_Event id, bool nextEvent) {
  if (static_cast<unsigned>(id) >= GSPGPU_EVENT_MAX) return;
  if (nextEvent) {
    svcClearEvent(gspEvents[id]);
    svcWaitSynchronization(gspEvents[id], -1);
  } else {
    svcWaitSynchronization(gspEvents[id], -1);
    svcClearEvent(gspEvents[id]);
  }
}

}  // extern "C"
