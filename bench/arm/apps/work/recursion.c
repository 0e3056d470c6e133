/* Recursive calls: the naive Fibonacci number of 20, a call and two returns per step. */
#include "work.h"

static unsigned workFib(unsigned n) {
  return n < 2 ? n : workFib(n - 1) + workFib(n - 2);
}

unsigned workRecursion(unsigned rounds) {
  unsigned sum = 0;
  for (unsigned i = 0; i < rounds; i++) sum += workFib(20 + (i & 1));
  return sum;
}
