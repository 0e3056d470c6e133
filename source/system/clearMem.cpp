// Zero-fills the zero-initialised data at start-up, before anything else has run.
#include "internal.h"

extern "C" void ClearMem(void* start, u32 length) {
  // Whole words: the length is rounded up. The stores are volatile so the compiler cannot turn
  // the loop into a library call, which need not be safe to make this early.
  volatile u32* word = static_cast<volatile u32*>(start);
  for (u32 count = (length + 3) / 4; count != 0; count--) *word++ = 0;
}
