// posix_memalign, which newlib's aligned_alloc calls and this newlib leaves out, over newlib's
// memalign.
#include <errno.h>
#include <malloc.h>
#include <reent.h>
#include <stdlib.h>

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  // A power of two, and a multiple of sizeof(void*).
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0) {
    return EINVAL;
  }
  void* p = _memalign_r(_REENT, alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
