// The app the debugger tests drive (tests/arm/gdb): three frames to break in, step through and
// walk back from, globals to print and change, worker threads, a function in Thumb code, and the
// ends a debugger must see: a fault, svcBreak, a spin that only an interrupt stops and an exit
// code. The first argument says which. Built without optimisation, so every local lives where
// the debugger looks for it.
#include <stdint.h>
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

// In Thumb code (debuggee_thumb.s).
int thumbSum(int n);

static void work(int share) {
  counter += share;
}

static void worker(void* arg) {
  work((int)(intptr_t)arg);
}

// Two workers below main's priority: both exist before either runs, once main waits for them.
static void runWorkers(void) {
  Thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = threadCreate(worker, (void*)(intptr_t)(i + 1), 4096, 0x31, 0, false);
  for (int i = 0; i < 2; ++i) {
    threadJoin(threads[i], U64_MAX);
    threadFree(threads[i]);
  }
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
  if (strcmp(mode, "exit") == 0) return 3;
  if (strcmp(mode, "thumb") == 0) {
    char line[40];
    snprintf(line, sizeof line, "thumb: sum %d", thumbSum(10));
    say(line);
    return 0;
  }
  if (strcmp(mode, "threads") == 0) {
    runWorkers();
    char line[40];
    snprintf(line, sizeof line, "threads: counter %d", counter);
    say(line);
    return 0;
  }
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
