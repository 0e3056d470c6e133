/* The kinds of work, by the names the benchmark passes. "none" does nothing: the
 * start-up alone. */
#include <stdlib.h>
#include <string.h>

#include "work.h"

/* The rounds come back as the checksum, so 300 exits with 300 & 0xFF = 44. */
static unsigned workNone(unsigned rounds) {
  return rounds;
}

struct Work {
  const char* name;
  unsigned (*run)(unsigned rounds);
};

static const struct Work works[] = {
    {"none", workNone},           {"recursion", workRecursion}, {"interpreter", workInterpreter},
    {"matmul", workMatmul},       {"nbody", workNbody},         {"libc", workLibc},
    {"intmix", workIntegerMix},   {"wide", workWide},           {"memory", workMemory},
    {"exclusive", workExclusive}, {"compute", workCompute},
};

int workMain(int argc, char** argv) {
  /* Testing argc in the condition means argv[1] and argv[2] are read only when both were passed;
     with fewer arguments the loop is skipped and, as for an unknown name, 255 results. */
  for (unsigned i = 0; argc > 2 && i < sizeof works / sizeof works[0]; i++)
    if (strcmp(works[i].name, argv[1]) == 0)
      return (int)(works[i].run((unsigned)strtoul(argv[2], 0, 10)) & 0xFF);
  return 255;
}
