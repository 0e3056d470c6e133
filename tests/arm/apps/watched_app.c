// The app the watchpoint tests drive (tests/arm/gdb): memory a watchpoint covers, or shares a
// page with, used the ways that reach the runner's CPU by other paths than a plain aligned
// access. The first argument says which:
//   atomic     a counter incremented three times by load- and store-exclusive;
//   unaligned  an unaligned ldr and an ldrd at 4 mod 8 beside a watched word, which is then read;
//   remap      a heap page given back and allocated again at the same address, then written.
// Built without optimisation, so every variable is where the debugger looks for it.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <3ds.h>

int tally = 0;

// A watched word and bytes on its page, the bytes 8-aligned.
struct {
  uint32_t guard;
  uint32_t pad;
  uint8_t bytes[16];
} beside
    __attribute__((aligned(16))) = {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// Far above the heap the start-up allocates.
#define REMAP_ADDRESS 0x0E000000u
volatile int* remapped;

static void say(const char* text) {
  svcOutputDebugString(text, (s32)strlen(text));
}

// The debugger sets its watch on *remapped here.
void remapReady(void) {}

static int remap(void) {
  u32 at = 0;
  if (svcControlMemory(&at, REMAP_ADDRESS, 0, 0x1000, MEMOP_ALLOC, MEMPERM_READWRITE) != 0)
    return 1;
  remapped = (volatile int*)at;
  remapReady();
  if (svcControlMemory(&at, REMAP_ADDRESS, 0, 0x1000, MEMOP_FREE, 0) != 0) return 1;
  if (svcControlMemory(&at, REMAP_ADDRESS, 0, 0x1000, MEMOP_ALLOC, MEMPERM_READWRITE) != 0)
    return 1;
  *remapped = 5;
  say("remap: written");
  return 0;
}

static int unaligned(void) {
  uint32_t word;
  uint64_t pair;
  __asm__ volatile("ldr %0, [%1]" : "=r"(word) : "r"(beside.bytes + 1));
  __asm__ volatile("ldrd %0, %H0, [%1]" : "=r"(pair) : "r"(beside.bytes + 4));
  char line[80];
  snprintf(line, sizeof line, "unaligned: ldr 0x%08lx, ldrd 0x%016llx, guard %lu",
           (unsigned long)word, (unsigned long long)pair, (unsigned long)beside.guard);
  say(line);
  return 0;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "atomic";
  if (strcmp(mode, "remap") == 0) return remap();
  if (strcmp(mode, "unaligned") == 0) return unaligned();
  for (int i = 0; i < 3; ++i) __atomic_fetch_add(&tally, 1, __ATOMIC_SEQ_CST);
  char line[40];
  snprintf(line, sizeof line, "atomic: tally %d", tally);
  say(line);
  return 0;
}
