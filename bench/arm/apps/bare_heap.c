/* What the C library needs from a system that has none, in the bare executable for qemu-arm:
 * a heap, from a static block. */
#include <errno.h>
#include <stddef.h>

void* _sbrk(ptrdiff_t increment);

static unsigned char heap[1 << 20];
static size_t heapUsed;

void* _sbrk(ptrdiff_t increment) {
  if (increment < 0 || (size_t)increment > sizeof heap - heapUsed) {
    errno = ENOMEM;
    return (void*)-1;
  }
  void* at = heap + heapUsed;
  heapUsed += (size_t)increment;
  return at;
}
