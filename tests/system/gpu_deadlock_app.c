/* An app that starts the GPU client, so the vertical blank wakes its event thread every frame,
 * and then deadlocks the way its first argument says: the run must still end as a deadlock.
 * Or it runs a frame loop for 900 frames, past the 10 seconds after which a run without
 * progress is a deadlock, paced by the vertical blank or by the input event itself. */
#include <3ds.h>

#include <string.h>

static void say(const char* text) {
  svcOutputDebugString(text, (s32)strlen(text));
}

enum { kFrames = 900 };

/* Waits for each input sample on the pad's event itself, and presents a frame after each. */
static void inputPacedLoop(void) {
  Handle memory = 0, pad0 = 0;
  HIDUSER_GetHandles(&memory, &pad0, NULL, NULL, NULL, NULL);
  for (int i = 0; i < kFrames; i++) {
    svcWaitSynchronization(pad0, -1);
    hidScanInput();
    gfxFlushBuffers();
    gfxSwapBuffers();
  }
  svcCloseHandle(pad0);
  svcCloseHandle(memory);
}

static void joinSelf(void* arg) {
  (void)arg;
  threadJoin(threadGetCurrent(), U64_MAX);
}

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  gfxInitDefault();
  /* Started as any app is: the first pass of the frame loop. */
  aptMainLoop();
  say("started");
  if (strcmp(how, "lock-twice") == 0) {
    LightLock lock;
    LightLock_Init(&lock);
    LightLock_Lock(&lock);
    LightLock_Lock(&lock);
  } else if (strcmp(how, "wait-forever") == 0) {
    Handle never;
    svcCreateEvent(&never, RESET_ONESHOT);
    svcWaitSynchronization(never, -1);
  } else if (strcmp(how, "join-self") == 0) {
    Thread t = threadCreate(joinSelf, NULL, 0x1000, 0x31, 0, false);
    threadJoin(t, U64_MAX);
  } else if (strcmp(how, "vblank-loop") == 0) {
    for (int i = 0; i < kFrames; i++) {
      gfxFlushBuffers();
      gfxSwapBuffers();
      gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
    }
  } else if (strcmp(how, "input-loop") == 0) {
    inputPacedLoop();
  }
  say("main returns");
  gfxExit();
  return 0;
}
