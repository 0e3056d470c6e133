/* The compute loop both sides of the ARM benchmark run: xorshift mixed into a table of 256
 * words, eleven ARM instructions a round (loads, a store, a multiply-accumulate, branches, no
 * calls). Returns a checksum, so both sides can be seen to compute the same. */
#include "work.h"

static unsigned table[256];

unsigned workCompute(unsigned rounds) {
  unsigned x = 2463534242u, sum = 0;
  for (unsigned i = 0; i < rounds; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    unsigned* slot = &table[x & 255];
    *slot = *slot * 2654435761u + x;
    sum += *slot;
  }
  return sum;
}
