/* An integer mix: xorshift, a CRC-32 over a table built at the start, and a table of counters
 * updated from both, as a game's hashing and bookkeeping do. */
#include "work.h"

static unsigned crcTable[256];
static unsigned short counters[1024];

unsigned workIntegerMix(unsigned rounds) {
  for (unsigned n = 0; n < 256; n++) {
    unsigned c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
  unsigned x = 88172645u, crc = ~0u;
  for (unsigned i = 0; i < rounds; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    for (int k = 0; k < 4; k++) crc = crcTable[(crc ^ (x >> (8 * k))) & 0xFF] ^ (crc >> 8);
    counters[(x ^ crc) & 1023] += (unsigned short)(crc >> 20);
    counters[x >> 22] ^= (unsigned short)i;
  }
  unsigned sum = ~crc;
  for (int k = 0; k < 1024; k++) sum = sum * 33 + counters[k];
  return sum;
}
