/* The compute loop as a console app: the rounds come from the first argument. It says how far
 * the loop moved the tick (its instructions and one kernel call) and the loop's checksum. */
#include <3ds.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "work/work.h"

int main(int argc, char** argv) {
  const unsigned rounds = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 1000000u;
  const u64 start = svcGetSystemTick();
  const unsigned checksum = workCompute(rounds);
  const u64 ticks = svcGetSystemTick() - start;
  char line[128];
  snprintf(line, sizeof line, "compute: %u rounds, checksum %08x, %llu ticks", rounds, checksum,
           (unsigned long long)ticks);
  svcOutputDebugString(line, (s32)strlen(line));
  return 0;
}
