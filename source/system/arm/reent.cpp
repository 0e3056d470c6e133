// newlib's per-thread reentrancy records. Debian's newlib is built without dynamic reentrancy,
// so its own code always uses the global record _impure_ptr; __getreent gives code that asks
// for the calling thread's record (built with dynamic reentrancy) the one its thread owns.
#include "internal.h"

#include <string.h>

void __quillrt_initReent(struct _reent* reent) {
  _REENT_INIT_PTR(reent);
}

extern "C" struct _reent* __getreent(void) {
  return __syscalls.getreent != nullptr ? __syscalls.getreent() : _impure_ptr;
}
