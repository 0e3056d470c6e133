/* A crash in the app's own code: its report must name this file and the line. */
#include <3ds.h>

static void writeThroughAWildPointer(void) {
  *(volatile int*)0x1234 = 1;
}

int main(void) {
  writeThroughAWildPointer();
  return 0;
}
