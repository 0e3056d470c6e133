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
// cookie carries the process it belongs to.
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

// A stream's cookie: its descriptor, and the process that opened it.
void* cookieOf(int fd) {
  return reinterpret_cast<void*>(uintptr_t{gProcess} << 32 | static_cast<uint32_t>(fd));
}

// The descriptor a cookie stands for, or -1 once its process has ended.
int descriptorOf(void* cookie) {
  const auto value = reinterpret_cast<uintptr_t>(cookie);
  if ((value >> 32) != gProcess) return -1;
  return static_cast<int>(static_cast<uint32_t>(value));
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
  void* cookie = cookieOf(fd);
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
  gStreams[slot] = Kept{stream, cookie, buffer, 0};
  return stream;
}

FILE* openStream(const char* path, const char* mode) {
  int flags = 0;
  if (!flagsOf(mode, flags)) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = withRecord([&](struct _reent* r) { return files::open(r, path, flags, 0666); });
  return fd < 0 ? nullptr : streamOver(fd, mode, true);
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

FILE* fdopen(int fd, const char* mode) noexcept {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fdopen)(fd, mode);
  if (fd <= STD_ERR || !files::owns(fd)) {
    errno = EBADF;
    return nullptr;
  }
  return streamOver(fd, mode, false);
}

}  // extern "C"
