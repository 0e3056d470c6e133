// The host's stand-in for the runtime library's reentrancy records: the C library here is
// glibc, which keeps its own per-thread state, so a record only carries the standard streams
// that threads share.
#include "internal.h"

#include <string.h>

namespace {

struct _reent mainRecord = {stdin, stdout, stderr};

}  // namespace

extern "C" {

struct _reent* _impure_ptr = &mainRecord;

}  // extern "C"

void __quillrt_initReent(struct _reent* reent) {
  memset(reent, 0, sizeof *reent);
}
