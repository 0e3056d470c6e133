// The host's stand-in for the runtime library's reentrancy records: the C library here is
// glibc, which keeps its own per-thread state, so a record only carries the standard streams
// that threads share. The main record is process data, like everything of the runtime's; its
// streams are the host's, filled in at entry (they are not known when the image is linked).
#include "internal.h"

#include <string.h>

namespace {

struct _reent mainRecord;

}  // namespace

extern "C" {

struct _reent* _impure_ptr = &mainRecord;

}  // extern "C"

void __quillrt_hostStreams(struct _reent* reent) {
  reent->_stdin = stdin;
  reent->_stdout = stdout;
  reent->_stderr = stderr;
}

void __quillrt_initReent(struct _reent* reent) {
  memset(reent, 0, sizeof *reent);
}
