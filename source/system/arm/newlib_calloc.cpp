// calloc with its product checked. newlib's multiplies count by size in 32 bits without
// looking, so a request past 4 GiB wraps round and a small block comes back; this one refuses
// it, as the host's C library does.
#include <errno.h>
#include <reent.h>
#include <stdlib.h>
#include <string.h>

extern "C" {

void* _calloc_r(struct _reent* r, size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    r->_errno = ENOMEM;
    return nullptr;
  }
  void* p = _malloc_r(r, bytes);
  if (p != nullptr) memset(p, 0, bytes);
  return p;
}

void* calloc(size_t count, size_t size) {
  return _calloc_r(_REENT, count, size);
}

}  // extern "C"
