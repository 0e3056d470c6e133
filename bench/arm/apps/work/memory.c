/* Memory streaming: memset and memcpy over 64 KiB buffers (the C library's), then reads with a
 * stride of a cache line. */
#include <string.h>

#include "work.h"

enum { SIZE = 64 * 1024 };

static unsigned char from[SIZE], to[SIZE];

unsigned workMemory(unsigned rounds) {
  unsigned sum = 0;
  for (unsigned r = 0; r < rounds; r++) {
    memset(from, (int)(r & 0xFF), SIZE);
    from[r % SIZE] = (unsigned char)r;
    memcpy(to, from, SIZE);
    for (unsigned i = r & 31; i < SIZE; i += 32) sum = sum * 31 + to[i];
  }
  return sum;
}
