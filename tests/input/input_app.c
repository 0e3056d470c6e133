/* An app that shows what the input scan sees: after every input sample it scans, and when
 * anything changed since the scan before it writes one debug line, e.g.
 *
 *   frame 5: held 00100000 down 00100000 up 00000000 touch 100,200
 *
 * where the frame is the vertical blank the current tick falls in. START ends it; so does
 * frame 600, should the script never press it. Written in C: the input header must serve C
 * apps as it does C++ ones. */
#include <3ds.h>

#include <stdio.h>

/* The applet manager's model query, until the runtime's own applet manager client answers
 * it: the New 3DS is the model that has the extra pad's service. */
__attribute__((weak)) Result APT_CheckNew3DS(u8* out) {
  Handle extraPad = 0;
  *out = R_SUCCEEDED(srvGetServiceHandle(&extraPad, "ir:rst"));
  if (*out) svcCloseHandle(extraPad);
  return 0;
}

static u32 frameNow(void) {
  /* 59.83 vertical blanks a second. */
  return (u32)(svcGetSystemTick() * 5983 / ((u64)SYSCLOCK_ARM11 * 100));
}

int main(void) {
  hidInit();
  /* The pad's event: the input service signals it after every sample. */
  Handle memory = 0, pad0 = 0;
  HIDUSER_GetHandles(&memory, &pad0, NULL, NULL, NULL, NULL);

  u32 held = 0, down = 0, up = 0;
  touchPosition last = {0, 0};
  while (frameNow() < 600) {
    svcWaitSynchronization(pad0, -1);
    hidScanInput();
    touchPosition touch;
    hidTouchRead(&touch);
    if (hidKeysHeld() != held || hidKeysDown() != down || hidKeysUp() != up ||
        touch.px != last.px || touch.py != last.py) {
      held = hidKeysHeld();
      down = hidKeysDown();
      up = hidKeysUp();
      last = touch;
      char line[96];
      int n = snprintf(line, sizeof line, "frame %lu: held %08lx down %08lx up %08lx touch %u,%u",
                       (unsigned long)frameNow(), (unsigned long)held, (unsigned long)down,
                       (unsigned long)up, touch.px, touch.py);
      svcOutputDebugString(line, n);
    }
    if (down & KEY_START) break;
  }
  svcCloseHandle(pad0);
  svcCloseHandle(memory);
  hidExit();
  return 0;
}
