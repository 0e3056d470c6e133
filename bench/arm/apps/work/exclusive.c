/* Exclusives: a spin lock taken and released around a counter, and an atomic add, each a
 * load-exclusive and store-exclusive loop between barriers, uncontended as in most of an
 * app's locking. */
#include "work.h"

static int lock;
static unsigned counter, total;

unsigned workExclusive(unsigned rounds) {
  for (unsigned i = 0; i < rounds; i++) {
    while (__atomic_exchange_n(&lock, 1, __ATOMIC_ACQUIRE)) {
    }
    counter += i;
    __atomic_store_n(&lock, 0, __ATOMIC_RELEASE);
    __atomic_fetch_add(&total, 1, __ATOMIC_SEQ_CST);
  }
  return counter + total;
}
