/* A C app with nothing but the applet manager's frame loop: it says how many frames it ran
 * and the status it left the loop in. */
#include <3ds.h>

#include <stdio.h>
#include <string.h>

static void say(const char* text) {
  svcOutputDebugString(text, (s32)strlen(text));
}

int main(void) {
  int frames = 0;
  while (aptMainLoop()) {
    frames++;
    svcSleepThread(16715000);
  }
  char text[64];
  snprintf(text, sizeof text, "left the loop after %d frames, status %d", frames,
           (int)aptGetStatus());
  say(text);
  return 0;
}
