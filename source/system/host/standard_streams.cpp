// Standard output and standard error of the process, on the host.
//
// On the console the runtime library writes file 1 and 2 through the device table
// devoptab_list, so printf reaches whatever device the process installed there (the console's).
// The host C library knows no such table: while a process runs, its stdout and stderr are
// replaced by streams of our own (fopencookie) whose writes go through the table the same way.
// They are unbuffered, so every formatted output call is one write, as the console's device
// sees it once consoleInit has made the streams unbuffered.
//
// The streams are the host program's too (the simulator, a test harness, write to stderr while
// a process runs). Their writes must never reach the process's devices: a write from any code
// that is not the process's goes to a duplicate of the descriptor the stream stood for, taken
// when the process started, so that nothing the process does to descriptors 1 and 2 can take
// it away, while a host program that points them elsewhere between runs is followed. The
// process's own default device for files 1 and 2 (until it installs another) writes to the
// same descriptors, so an app without a console prints to the terminal.
//
// freopen of standard output or error from the process's code keeps the stream and sends the
// process's writes to the file it opened instead (a descriptor of the file layer), as the
// console's C library turns its stream to the new file; the host program's writes still reach
// the terminal. freopen of standard input puts a stream on the file in its place for the rest
// of the process: the host program reads no standard input while a process runs.
//
// C++'s std::cout, std::cerr and std::clog were bound to the C library's original streams
// when the host program started; while a process runs they are bound to ours, so a C++ app's
// output takes the same way as its printf.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <ext/stdio_sync_filebuf.h>
#include <iostream>
#include <new>

#include "internal.h"
#include "system/files/files.h"
#include "system/host/host_files.h"
#include "system/host/host_libc.h"

namespace {

struct KeptStream {
  FILE* original;  // the host C library's stream
  FILE* routed;    // ours, installed while a process runs
  int descriptor;  // a duplicate of the original's, taken when the process started
  int file;        // the file layer's descriptor freopen sent the process's writes to, or 0
};

QUILL_HOST_STATE KeptStream gOut;
QUILL_HOST_STATE KeptStream gErr;
QUILL_HOST_STATE FILE* gInOriginal;

// The C++ streams' buffers over ours, and the ones they had before. The buffers live here,
// not in the process's heap, which goes away with the process.
using SyncBuffer = __gnu_cxx::stdio_sync_filebuf<char>;
struct KeptCppStreams {
  alignas(SyncBuffer) unsigned char outStorage[sizeof(SyncBuffer)];
  alignas(SyncBuffer) unsigned char errStorage[sizeof(SyncBuffer)];
  SyncBuffer* out;
  SyncBuffer* err;
  std::streambuf* cout;
  std::streambuf* cerr;
  std::streambuf* clog;
};
QUILL_HOST_STATE KeptCppStreams gCpp;

void routeCppStreams() {
  if (gCpp.out == nullptr) {
    gCpp.out = new (gCpp.outStorage) SyncBuffer(gOut.routed);
    gCpp.err = new (gCpp.errStorage) SyncBuffer(gErr.routed);
  }
  if (gCpp.cout == nullptr) {
    gCpp.cout = std::cout.rdbuf(gCpp.out);
    gCpp.cerr = std::cerr.rdbuf(gCpp.err);
    gCpp.clog = std::clog.rdbuf(gCpp.err);
  }
}

void restoreCppStreams() {
  if (gCpp.cout == nullptr) return;
  std::cout.rdbuf(gCpp.cout);
  std::cerr.rdbuf(gCpp.cerr);
  std::clog.rdbuf(gCpp.clog);
  gCpp.cout = gCpp.cerr = gCpp.clog = nullptr;
}

KeptStream& keptFor(int fd) {
  return fd == STD_ERR ? gErr : gOut;
}

ssize_t writeAll(int descriptor, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    // The host's own write: the process's write is the file layer's (host_files.cpp).
    const ssize_t n = HOST(write)(descriptor, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t hostWrite(struct _reent*, int fd, const char* bytes, size_t length) {
  return writeAll(keptFor(fd).descriptor, bytes, length);
}

// The process's device for files 1 and 2 until it installs its own: the host's terminal.
const devoptab_t dotab_host = {"host", 0, hostWrite, nullptr};

ssize_t routedWrite(void* cookie, const char* bytes, size_t length) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  if (length == 0) return 0;
  if (!inProcessCode()) return writeAll(keptFor(fd).descriptor, bytes, length);
  if (const int file = keptFor(fd).file; file != 0) {
    return hostfiles::withRecord(
        [&](struct _reent* r) { return hostfiles::write(r, file, bytes, length); });
  }
  const devoptab_t* device = devoptab_list[fd];
  if (device == nullptr || device->write_r == nullptr) {
    errno = EBADF;
    return -1;
  }
  return device->write_r(_impure_ptr, fd, bytes, length);
}

// Each process start takes a fresh duplicate, so that the host program may point its
// descriptors elsewhere between runs (a test capturing them) and be followed.
void keep(KeptStream& kept, FILE* original, int fd) {
  kept.file = 0;  // the last process's files are gone
  if (kept.routed != nullptr) {
    if (kept.descriptor != fileno(kept.original)) HOST(close)(kept.descriptor);
    kept.descriptor = dup(fileno(kept.original));
    if (kept.descriptor < 0) kept.descriptor = fileno(kept.original);
    return;
  }
  fflush(original);
  kept.original = original;
  kept.descriptor = dup(fileno(original));
  if (kept.descriptor < 0) kept.descriptor = fileno(original);
  cookie_io_functions_t io = {};
  io.write = routedWrite;
  kept.routed = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w", io);
  if (kept.routed == nullptr) __quillrt_panic("start-up: no stream for file %x", fd);
  setvbuf(kept.routed, nullptr, _IONBF, 0);
}

}  // namespace

void __quillrt_routeStandardStreams(struct _reent* reent) {
  keep(gOut, stdout, STD_OUT);
  keep(gErr, stderr, STD_ERR);
  if (gInOriginal == nullptr) gInOriginal = stdin;
  stdin = gInOriginal;
  stdout = gOut.routed;
  stderr = gErr.routed;
  reent->_stdin = stdin;
  reent->_stdout = gOut.routed;
  reent->_stderr = gErr.routed;
  devoptab_list[STD_OUT] = &dotab_host;
  devoptab_list[STD_ERR] = &dotab_host;
  routeCppStreams();
}

void __quillrt_restoreStandardStreams() {
  if (gOut.routed == nullptr) return;
  stdout = gOut.original;
  stderr = gErr.original;
  stdin = gInOriginal;
  restoreCppStreams();
}

bool hostfiles::sendStandardStream(FILE* stream, int file) {
  KeptStream* kept = stream == gOut.routed ? &gOut : stream == gErr.routed ? &gErr : nullptr;
  if (kept == nullptr) return false;
  fflush(stream);
  if (kept->file != 0) {
    hostfiles::withRecord([&](struct _reent* r) { return files::close(r, kept->file); });
  }
  kept->file = file;
  return true;
}
