// The host's door to the file layer (host_files.cpp), for the process's streams
// (file_streams.cpp) and start-up.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include <3ds/libc_hooks.h>

#include "system/host/host_libc.h"

// Whether a file call comes from the process: made on a process's thread, and not by the host C
// library or a sanitizer on its own account (a sanitizer's symbolizer opens and reads the
// executable while it reports on a process's thread). A macro, so that it names the caller of
// the function taken over.
#define QUILL_PROCESS_FILE_CALL() \
  (inProcessCode() && !hostlibc::isLibraryCode(__builtin_return_address(0)))

namespace hostfiles {

// A call of the file layer with the calling thread's record; its error, if any, becomes errno.
template <typename Call>
auto withRecord(Call call) {
  struct _reent* r = __getreent();
  r->_errno = 0;
  auto result = call(r);
  if (r->_errno != 0) errno = r->_errno;
  return result;
}

// The file layer's read and write, through a buffer of the process's when `buffer` is not.
ssize_t read(struct _reent* r, int fd, void* buffer, size_t length);
ssize_t write(struct _reent* r, int fd, const void* buffer, size_t length);

// At a process's start: gives back the host descriptors and streams an earlier process left
// open when it ended without closing its files.
void releaseLeftovers();
void closeLeftoverStreams();

// At a process's exit, once its devices are gone: closes the streams the process left open.
void closeStreams();

// freopen onto standard output or error: the process's writes to `stream` go to the file
// layer's descriptor `file` from now on (standard_streams.cpp). False when `stream` is neither.
bool sendStandardStream(FILE* stream, int file);

}  // namespace hostfiles
