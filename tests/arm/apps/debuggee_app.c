// The app the debugger tests drive (tests/arm/gdb): three frames to break in, step through and
// walk back from, globals to print and change, and the ends a debugger must see: a fault, svcBreak,
// and a spin that only an interrupt stops. The first argument says which. Built without
// optimisation, so every local lives where the debugger looks for it.
#include <stdio.h>
#include <string.h>

#include <3ds.h>

volatile int spinning = 1;
int counter = 0;
// The debugger writes it; the app prints what it finds.
int answer = 7;

static void say(const char* text) {
  svcOutputDebugString(text, (s32)strlen(text));
}

int inner(int depth) {
  int local = depth * 10;
  counter += local;
  return local + 1;
}

int middle(int x) {
  return inner(x + 1) * 2;
}

int outer(int x) {
  return middle(x + 1) + 3;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "frames";
  if (strcmp(mode, "spin") == 0) {
    while (spinning) {
    }
    say("spin: released");
    return 0;
  }
  if (strcmp(mode, "break") == 0) svcBreak(USERBREAK_ASSERT);
  if (strcmp(mode, "fault") == 0) {
    *(volatile int*)0x1234 = 1;
    return 1;
  }
  const int result = outer(1);
  char line[80];
  snprintf(line, sizeof line, "frames: result %d, counter %d, answer %d", result, counter, answer);
  say(line);
  return 0;
}
