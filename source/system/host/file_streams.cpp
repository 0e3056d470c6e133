// The process's streams on its files, on the host: fopen and fdopen from the process's code
// give a stream of the host C library (fopencookie) whose reads, writes, seeks and close go to
// the file layer, on a descriptor the layer opened. The stream's descriptor number (fileno) is
// that descriptor, so the C++ library, which reads and writes a file stream's descriptor
// directly, reaches the same file.
//
// A stream's buffer is the process's (from the application heap), so that what the C library
// hands its cookie can go to the platform as it is, and it is large: the host C library reads a
// stream of its own kind only through the buffer, so the buffer's size is the piece each read
// asks the card for.
//
// The host C library drops what a stream's buffer holds once its cookie writes less than it was
// handed, and its fclose then reports only on the close. So the cookie writes until the file
// takes no more, reports exactly what reached it, and remembers the loss: the stream's close
// fails with the write's error, and no data that fwrite accepted is gone without a word.
//
// The streams are the host C library's objects, in the host's heap, and they outlive the
// process if it does not close them: each is kept in a list of the host program's, flushed
// when its device goes (sdmcExit), closed at the process's exit, and at the next process's
// start if the process ended some other way. A stream of an ended process reaches nothing: its
// cookie carries the process it belongs to, and its place in the list, which holds its
// descriptor.
//
// freopen from the process's code opens its new file through the file layer too, never the
// host's: a stream of ours keeps its object and gets the new descriptor and the new mode's
// directions (the host C library's own freopen would open a host file); the standard streams
// are standard_streams.cpp's. tmpfile makes its file on the card, as the console's C library
// does: a new name in /tmp, opened for update and removed at once, so that it goes when the
// stream closes (the card keeps a removed file's data while it is open).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <3ds/synchronization.h>

#include "internal.h"
#include "system/files/files.h"
#include "system/host/host_files.h"
#include "system/host/host_libc.h"

namespace {

using hostfiles::withRecord;

constexpr int kMaxStreams = files::kMaxOpenFiles;
constexpr size_t kBufferBytes = 0x10000;

// Host state: the streams the process opened and has not closed, each with its cookie, and
// which process it is.
struct Kept {
  FILE* stream;
  void* cookie;
  int fd;        // the file layer's descriptor
  char* buffer;  // the stream's, from the application heap
  int lost;      // the error of a write that dropped bytes the stream held, or 0
};
QUILL_HOST_STATE Kept gStreams[kMaxStreams];
QUILL_HOST_STATE unsigned gProcess = 1;
// Guards gStreams among the process's threads. A lock of the process's own kind, as its threads
// take turns on their cores only at kernel calls; set free again for every process, in case the
// last one ended holding it.
QUILL_HOST_STATE LightLock gStreamsLock = 1;

class HoldStreams {
 public:
  HoldStreams() { LightLock_Lock(&gStreamsLock); }
  ~HoldStreams() { LightLock_Unlock(&gStreamsLock); }
  HoldStreams(const HoldStreams&) = delete;
  HoldStreams& operator=(const HoldStreams&) = delete;
};

// A stream's cookie: its place in gStreams, and the process that opened it.
void* cookieOf(int slot) {
  return reinterpret_cast<void*>(uintptr_t{gProcess} << 32 | static_cast<uint32_t>(slot));
}

// The descriptor a cookie stands for, or -1 once its process has ended. Only freopen changes
// it, holding the stream's lock as the host C library does when it calls the cookie.
int descriptorOf(void* cookie) {
  const auto value = reinterpret_cast<uintptr_t>(cookie);
  if ((value >> 32) != gProcess) return -1;
  return gStreams[static_cast<uint32_t>(value)].fd;
}

ssize_t cookieRead(void* cookie, char* buffer, size_t length) {
  const int fd = descriptorOf(cookie);
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  return withRecord([&](struct _reent* r) { return hostfiles::read(r, fd, buffer, length); });
}

// Notes that the stream of `cookie` dropped bytes for `error`.
void noteLoss(void* cookie, int error) {
  HoldStreams hold;
  for (Kept& kept : gStreams) {
    if (kept.cookie == cookie && kept.lost == 0) kept.lost = error;
  }
}

ssize_t cookieWrite(void* cookie, const char* buffer, size_t length) {
  const int fd = descriptorOf(cookie);
  if (fd < 0) {
    errno = EBADF;
    return 0;  // the host C library takes 0 as a failed write
  }
  size_t done = 0;
  while (done < length) {
    const ssize_t n = withRecord(
        [&](struct _reent* r) { return hostfiles::write(r, fd, buffer + done, length - done); });
    if (n <= 0) {
      noteLoss(cookie, n < 0 ? errno : EIO);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int cookieSeek(void* cookie, off64_t* offset, int whence) {
  const int fd = descriptorOf(cookie);
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  const off_t at =
      withRecord([&](struct _reent* r) { return files::lseek(r, fd, *offset, whence); });
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// Forgets a stream that is closing; its buffer goes back to the heap unless the heap went with
// the stream's process. The error of a write that dropped bytes, or 0.
int forget(void* cookie) {
  HoldStreams hold;
  int lost = 0;
  for (Kept& kept : gStreams) {
    if (kept.cookie != cookie) continue;
    if (descriptorOf(cookie) >= 0) free(kept.buffer);
    lost = kept.lost;
    kept = Kept{};
  }
  return lost;
}

int cookieClose(void* cookie) {
  const int fd = descriptorOf(cookie);
  const int lost = forget(cookie);
  if (fd < 0 || !files::owns(fd)) return 0;  // the file went with its process or device
  const int result = withRecord([&](struct _reent* r) { return files::close(r, fd); });
  if (lost == 0 || result != 0) return result;
  errno = lost;
  return -1;
}

// open()'s flags for an fopen mode: r, w or a, then any of + x b e in any order.
bool flagsOf(const char* mode, int& flags) {
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  for (const char* c = mode + 1; *c != '\0' && *c != ','; ++c) {
    if (*c == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*c == 'x') flags |= O_EXCL;
  }
  return true;
}

// A stream over the layer's descriptor `fd`, or null (the descriptor is then closed when
// `closeOnFailure`).
FILE* streamOver(int fd, const char* mode, bool closeOnFailure) {
  HoldStreams hold;
  int slot = 0;
  while (slot < kMaxStreams && gStreams[slot].stream != nullptr) ++slot;
  cookie_io_functions_t io = {cookieRead, cookieWrite, cookieSeek, cookieClose};
  void* cookie = cookieOf(slot);
  char* buffer = slot < kMaxStreams ? static_cast<char*>(malloc(kBufferBytes)) : nullptr;
  FILE* stream = buffer != nullptr ? fopencookie(cookie, mode, io) : nullptr;
  if (stream == nullptr) {
    free(buffer);
    if (closeOnFailure) withRecord([&](struct _reent* r) { return files::close(r, fd); });
    errno = slot < kMaxStreams ? ENOMEM : EMFILE;
    return nullptr;
  }
  stream->_fileno = fd;
  setvbuf(stream, buffer, _IOFBF, kBufferBytes);
  gStreams[slot] = Kept{stream, cookie, fd, buffer, 0};
  return stream;
}

// The file layer's descriptor on `path` for an fopen `mode`, or -1.
int openFor(const char* path, const char* mode) {
  int flags = 0;
  if (!flagsOf(mode, flags)) {
    errno = EINVAL;
    return -1;
  }
  return withRecord([&](struct _reent* r) { return files::open(r, path, flags, 0666); });
}

FILE* openStream(const char* path, const char* mode) {
  const int fd = openFor(path, mode);
  return fd < 0 ? nullptr : streamOver(fd, mode, true);
}

// The host C library's flags for a stream's directions (its libio.h, unchanged since glibc
// 2.1), which freopen sets for the new mode.
constexpr int kNoReads = 0x0004;
constexpr int kNoWrites = 0x0008;
constexpr int kPutting = 0x0800;
constexpr int kAppending = 0x1000;

// Points our stream `stream` (kept in `kept`) at `fd`, opened for `mode`, with an empty buffer
// and no error or end of file. The caller holds the stream's lock and has flushed it.
void repoint(Kept& kept, FILE* stream, int fd, const char* mode) {
  withRecord([&](struct _reent* r) { return files::close(r, kept.fd); });
  kept.fd = fd;
  kept.lost = 0;
  stream->_fileno = fd;
  int flags = 0;
  flagsOf(mode, flags);
  stream->_flags &= ~(kNoReads | kNoWrites | kPutting | kAppending | _IO_EOF_SEEN | _IO_ERR_SEEN);
  if ((flags & O_ACCMODE) == O_RDONLY) stream->_flags |= kNoWrites;
  if ((flags & O_ACCMODE) == O_WRONLY) stream->_flags |= kNoReads;
  if (flags & O_APPEND) stream->_flags |= kAppending;
  stream->_IO_read_base = stream->_IO_read_ptr = stream->_IO_read_end = stream->_IO_buf_base;
  stream->_IO_write_base = stream->_IO_write_ptr = stream->_IO_write_end = stream->_IO_buf_base;
  stream->_offset = -1;  // unknown: the next seek asks the file
}

// Our record of `stream`, or null when it is no stream of ours.
Kept* keptFor(FILE* stream) {
  HoldStreams hold;
  for (Kept& kept : gStreams) {
    if (kept.stream == stream && stream != nullptr) return &kept;
  }
  return nullptr;
}

FILE* reopenStream(const char* path, const char* mode, FILE* stream) {
  Kept* kept = keptFor(stream);
  if (kept == nullptr && stream != stdin && stream != stdout && stream != stderr) {
    errno = EBADF;  // not the process's own: left alone
    return nullptr;
  }
  // A new mode for the same file (a null path) is not something the card's files can take.
  const int fd = path != nullptr ? openFor(path, mode) : (errno = EBADF, -1);
  if (fd < 0) {
    // As C has it, the stream is closed whether or not the new file opens.
    const int error = errno;
    if (kept != nullptr) fclose(stream);
    errno = error;
    return nullptr;
  }
  if (kept != nullptr) {
    flockfile(stream);
    fflush_unlocked(stream);
    repoint(*kept, stream, fd, mode);
    funlockfile(stream);
    return stream;
  }
  if (hostfiles::sendStandardStream(stream, fd)) return stream;
  FILE* replaced = streamOver(fd, mode, true);
  if (replaced != nullptr) stdin = replaced;
  return replaced;
}

FILE* openTemporary() {
  static unsigned counter;  // the process's, so each run names its files alike
  char path[32];
  for (;;) {
    snprintf(path, sizeof path, "/tmp/t%x_%x", 1u, counter++);
    FILE* stream = openStream(path, "w+x");
    if (stream == nullptr && errno == EEXIST) continue;
    if (stream != nullptr) withRecord([&](struct _reent* r) { return files::unlink(r, path); });
    return stream;
  }
}

void closeEvery() {
  for (Kept& kept : gStreams) {
    if (kept.stream != nullptr) fclose(kept.stream);  // forgets it
  }
}

}  // namespace

void files::target::flushStreams() {
  for (const Kept& kept : gStreams) {
    if (kept.stream != nullptr) fflush(kept.stream);
  }
}

void hostfiles::closeLeftoverStreams() {
  gStreamsLock = 1;
  ++gProcess;  // the streams below belong to a process that is gone
  closeEvery();
}

void hostfiles::closeStreams() {
  closeEvery();
}

extern "C" {

FILE* fopen(const char* __restrict path, const char* __restrict mode) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fopen)(path, mode);
  return openStream(path, mode);
}

FILE* fopen64(const char* __restrict path, const char* __restrict mode) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fopen64)(path, mode);
  return openStream(path, mode);
}

FILE* freopen(const char* __restrict path, const char* __restrict mode, FILE* __restrict stream) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(freopen)(path, mode, stream);
  return reopenStream(path, mode, stream);
}

FILE* freopen64(const char* __restrict path, const char* __restrict mode, FILE* __restrict stream) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(freopen64)(path, mode, stream);
  return reopenStream(path, mode, stream);
}

FILE* tmpfile() {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(tmpfile)();
  return openTemporary();
}

FILE* tmpfile64() {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(tmpfile64)();
  return openTemporary();
}

FILE* fdopen(int fd, const char* mode) noexcept {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fdopen)(fd, mode);
  if (fd <= STD_ERR || !files::owns(fd)) {
    errno = EBADF;
    return nullptr;
  }
  return streamOver(fd, mode, false);
}

}  // extern "C"
