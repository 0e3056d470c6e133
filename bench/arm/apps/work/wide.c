/* 64-bit arithmetic: a 64-bit linear congruential generator, shifts across the word halves and
 * a division by a 64-bit divisor (the C library's helper) every eighth round. */
#include "work.h"

unsigned workWide(unsigned rounds) {
  unsigned long long x = 0x0123456789ABCDEFull, acc = 0;
  for (unsigned i = 0; i < rounds; i++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    acc += (x >> 29) ^ (x << 7);
    acc ^= acc >> 33;
    if ((i & 7) == 0) acc += x / ((acc | 1) & 0xFFFFFFFFFFull);
  }
  return (unsigned)(acc ^ (acc >> 32));
}
