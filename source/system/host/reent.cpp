// The host's stand-in for the runtime library's reentrancy records: the C library here is
// glibc, which keeps its own per-thread state, so a record only carries the standard streams
// that threads share. The main record is process data, like everything of the runtime's; its
// streams are filled in at entry (standard_streams.cpp).
#include "internal.h"

#include <string.h>

namespace {

struct _reent mainRecord;

}  // namespace

extern "C" {

struct _reent* _impure_ptr = &mainRecord;

}  // extern "C"

extern "C" struct _reent* __getreent(void) {
  return __syscalls.getreent != nullptr ? __syscalls.getreent() : _impure_ptr;
}

void __quillrt_initReent(struct _reent* reent) {
  memset(reent, 0, sizeof *reent);
}
