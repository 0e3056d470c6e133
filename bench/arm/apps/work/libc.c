/* The C library: snprintf of integers, a string and a double, read back with strtol and
 * strtod, as an app formats and parses its text. */
#include <stdio.h>
#include <stdlib.h>

#include "work.h"

unsigned workLibc(unsigned rounds) {
  unsigned sum = 0;
  char line[96];
  for (unsigned i = 0; i < rounds; i++) {
    snprintf(line, sizeof line, "%u %s %.3f %x", i * 7919u, "frame", (double)i / 7.0, i);
    char* end;
    sum += (unsigned)strtol(line, &end, 10);
    sum += (unsigned)(strtod(end + 7, &end) * 1000.0);
    sum += (unsigned)strtol(end, 0, 16);
  }
  return sum;
}
