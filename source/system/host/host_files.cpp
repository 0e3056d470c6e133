// The C library's calls on files and directories, taken over for the whole host program
// (host_libc.h): the process's own code reaches the runtime's file layer (system/files), and so
// its devices, as the console's C library does; everyone else reaches the host's files.
//
// In the process's code a path is always the file layer's, so `fopen("config.ini")` opens the
// SD card's file and never a host file of that name. A descriptor the process did not get from
// the file layer is none of its business: calls on it fail with EBADF and leave the host's
// descriptor of that number alone. Each file the layer opens gets a real host descriptor number
// (of /dev/null, held for as long as the file is open), so that whatever host call the process
// makes on that number (the C++ library's ioctl and poll, an fcntl) can only reach /dev/null.
//
// Every address the runtime hands to the platform must lie in the process's memory. A buffer
// above 4 GiB (a FILE's buffer from the host's heap, a string the host C library allocated)
// does not, so its bytes go through a bounce buffer in the process's data.
//
// Taken over (the 64-bit names are the same calls on this host): open, creat, close, read,
// write, writev, pread, pwrite, lseek, fstat, stat, lstat, ftruncate, truncate, fsync,
// fdatasync, access, unlink, remove, rename, mkdir, rmdir, chdir, getcwd, realpath, statvfs,
// opendir, readdir, rewinddir, telldir, seekdir, dirfd, closedir. fopen, fdopen, freopen,
// tmpfile and the streams are in file_streams.cpp.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <3ds/synchronization.h>

#include "internal.h"
#include "system/files/files.h"
#include "system/host/host_files.h"
#include "system/host/host_libc.h"

namespace {

using hostfiles::withRecord;

// --- Placeholder descriptors ------------------------------------------------------------------

// The host descriptor each file layer slot holds, -1 for none. Host state: a process that ends
// without closing its files leaves them here, and the next one closes them.
QUILL_HOST_STATE int gPlaceholders[files::kMaxOpenFiles];
QUILL_HOST_STATE bool gPlaceholdersReady;

void readyPlaceholders() {
  if (gPlaceholdersReady) return;
  for (int& fd : gPlaceholders) fd = -1;
  gPlaceholdersReady = true;
}

// --- Buffers ----------------------------------------------------------------------------------

bool wide(const void* p, size_t n) {
  return reinterpret_cast<uintptr_t>(p) + n > (uintptr_t{1} << 32);
}

// Bytes going to (`writing`) or coming from the platform from a buffer it cannot be handed: a
// piece at a time through this one, which is the process's.
char gBounce[0x4000];
LightLock gBounceLock = 1;

ssize_t throughBounce(struct _reent* r, int fd, char* buffer, size_t length, bool writing) {
  LightLock_Lock(&gBounceLock);
  size_t done = 0;
  ssize_t result = 0;
  while (done < length) {
    const size_t piece = length - done < sizeof gBounce ? length - done : sizeof gBounce;
    if (writing) memcpy(gBounce, buffer + done, piece);
    result = writing ? files::write(r, fd, gBounce, piece) : files::read(r, fd, gBounce, piece);
    if (result <= 0) break;
    if (!writing) memcpy(buffer + done, gBounce, static_cast<size_t>(result));
    done += static_cast<size_t>(result);
    if (static_cast<size_t>(result) < piece) break;
  }
  LightLock_Unlock(&gBounceLock);
  return done > 0 ? static_cast<ssize_t>(done) : result;
}

// --- The calls, for the process ---------------------------------------------------------------

int notOurs() {
  errno = EBADF;
  return -1;
}

int modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, int) : 0;
}

ssize_t pieceAt(int fd, void* buffer, size_t length, off_t offset, bool writing) {
  return withRecord([&](struct _reent* r) {
    return files::transferAt(r, fd, offset, [&](struct _reent* rr) {
      return writing ? hostfiles::write(rr, fd, buffer, length)
                     : hostfiles::read(rr, fd, buffer, length);
    });
  });
}

}  // namespace

// --- What the file layer asks of the host -----------------------------------------------------

int files::target::reserveDescriptor(struct _reent* r, int slot) {
  readyPlaceholders();
  const int fd = HOST(open)("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r->_errno = EMFILE;
    return -1;
  }
  gPlaceholders[slot] = fd;
  return fd;
}

void files::target::releaseDescriptor(int slot, int fd) {
  HOST(close)(fd);
  gPlaceholders[slot] = -1;
}

void hostfiles::releaseLeftovers() {
  readyPlaceholders();
  for (int& fd : gPlaceholders) {
    if (fd >= 0) HOST(close)(fd);
    fd = -1;
  }
}

ssize_t hostfiles::read(struct _reent* r, int fd, void* buffer, size_t length) {
  if (wide(buffer, length)) return throughBounce(r, fd, static_cast<char*>(buffer), length, false);
  return files::read(r, fd, buffer, length);
}

ssize_t hostfiles::write(struct _reent* r, int fd, const void* buffer, size_t length) {
  if (wide(buffer, length))
    return throughBounce(r, fd, const_cast<char*>(static_cast<const char*>(buffer)), length, true);
  return files::write(r, fd, buffer, length);
}

extern "C" {

// --- Descriptors ------------------------------------------------------------------------------

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = modeOf(flags, args);
  va_end(args);
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(open)(path, flags, mode);
  return withRecord([&](struct _reent* r) { return files::open(r, path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int mode = modeOf(flags, args);
  va_end(args);
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(open64)(path, flags, mode);
  return withRecord([&](struct _reent* r) { return files::open(r, path, flags, mode); });
}

int creat(const char* path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int close(int fd) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(close)(fd);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::close(r, fd); });
}

ssize_t read(int fd, void* buffer, size_t length) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(read)(fd, buffer, length);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return hostfiles::read(r, fd, buffer, length); });
}

ssize_t write(int fd, const void* buffer, size_t length) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(write)(fd, buffer, length);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return hostfiles::write(r, fd, buffer, length); });
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(writev)(fd, pieces, count);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) -> ssize_t {
    ssize_t done = 0;
    for (int i = 0; i < count; ++i) {
      const ssize_t n = hostfiles::write(r, fd, pieces[i].iov_base, pieces[i].iov_len);
      if (n < 0) return done > 0 ? done : -1;
      done += n;
      if (static_cast<size_t>(n) < pieces[i].iov_len) break;
    }
    return done;
  });
}

ssize_t pread(int fd, void* buffer, size_t length, off_t offset) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(pread)(fd, buffer, length, offset);
  if (!files::owns(fd)) return notOurs();
  return pieceAt(fd, buffer, length, offset, false);
}

ssize_t pread64(int fd, void* buffer, size_t length, off_t offset) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(pread64)(fd, buffer, length, offset);
  if (!files::owns(fd)) return notOurs();
  return pieceAt(fd, buffer, length, offset, false);
}

ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(pwrite)(fd, buffer, length, offset);
  if (!files::owns(fd)) return notOurs();
  return pieceAt(fd, const_cast<void*>(buffer), length, offset, true);
}

ssize_t pwrite64(int fd, const void* buffer, size_t length, off_t offset) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(pwrite64)(fd, buffer, length, offset);
  if (!files::owns(fd)) return notOurs();
  return pieceAt(fd, const_cast<void*>(buffer), length, offset, true);
}

off_t lseek(int fd, off_t offset, int whence) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(lseek)(fd, offset, whence);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::lseek(r, fd, offset, whence); });
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(lseek64)(fd, offset, whence);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::lseek(r, fd, offset, whence); });
}

int fstat(int fd, struct stat* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fstat)(fd, st);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::fstat(r, fd, st); });
}

int fstat64(int fd, struct stat64* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fstat64)(fd, st);
  if (!files::owns(fd)) return notOurs();
  static_assert(sizeof(struct stat64) == sizeof(struct stat), "one record on this host");
  return withRecord(
      [&](struct _reent* r) { return files::fstat(r, fd, reinterpret_cast<struct stat*>(st)); });
}

int ftruncate(int fd, off_t length) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(ftruncate)(fd, length);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::ftruncate(r, fd, length); });
}

int ftruncate64(int fd, off64_t length) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(ftruncate64)(fd, length);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::ftruncate(r, fd, length); });
}

int fsync(int fd) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fsync)(fd);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::fsync(r, fd); });
}

int fdatasync(int fd) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(fdatasync)(fd);
  if (!files::owns(fd)) return notOurs();
  return withRecord([&](struct _reent* r) { return files::fsync(r, fd); });
}

// --- Paths ------------------------------------------------------------------------------------

int stat(const char* path, struct stat* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(stat)(path, st);
  return withRecord([&](struct _reent* r) { return files::stat(r, path, st); });
}

int stat64(const char* path, struct stat64* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(stat64)(path, st);
  return withRecord(
      [&](struct _reent* r) { return files::stat(r, path, reinterpret_cast<struct stat*>(st)); });
}

// The card has no links, so a path's own entry is the entry it names.
int lstat(const char* path, struct stat* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(lstat)(path, st);
  return withRecord([&](struct _reent* r) { return files::stat(r, path, st); });
}

int lstat64(const char* path, struct stat64* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(lstat64)(path, st);
  return withRecord(
      [&](struct _reent* r) { return files::stat(r, path, reinterpret_cast<struct stat*>(st)); });
}

// Whatever is on the card may be read and written: an entry that exists passes every mode.
int access(const char* path, int mode) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(access)(path, mode);
  struct stat st;
  return withRecord([&](struct _reent* r) { return files::stat(r, path, &st); });
}

int truncate(const char* path, off_t length) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(truncate)(path, length);
  return withRecord([&](struct _reent* r) { return files::truncate(r, path, length); });
}

int truncate64(const char* path, off64_t length) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(truncate64)(path, length);
  return withRecord([&](struct _reent* r) { return files::truncate(r, path, length); });
}

int unlink(const char* path) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(unlink)(path);
  return withRecord([&](struct _reent* r) { return files::unlink(r, path); });
}

int remove(const char* path) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(remove)(path);
  return withRecord([&](struct _reent* r) { return files::remove(r, path); });
}

int rename(const char* oldPath, const char* newPath) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(rename)(oldPath, newPath);
  return withRecord([&](struct _reent* r) { return files::rename(r, oldPath, newPath); });
}

int mkdir(const char* path, mode_t mode) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(mkdir)(path, mode);
  return withRecord(
      [&](struct _reent* r) { return files::mkdir(r, path, static_cast<int>(mode)); });
}

int rmdir(const char* path) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(rmdir)(path);
  return withRecord([&](struct _reent* r) { return files::rmdir(r, path); });
}

int chdir(const char* path) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(chdir)(path);
  return withRecord([&](struct _reent* r) { return files::chdir(r, path); });
}

char* getcwd(char* buffer, size_t size) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(getcwd)(buffer, size);
  return withRecord([&](struct _reent* r) { return files::getcwd(r, buffer, size); });
}

char* realpath(const char* __restrict path, char* __restrict buffer) noexcept {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(realpath)(path, buffer);
  return withRecord([&](struct _reent* r) { return files::realpath(r, path, buffer); });
}

int statvfs(const char* path, struct statvfs* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(statvfs)(path, st);
  return withRecord([&](struct _reent* r) { return files::statvfs(r, path, st); });
}

int statvfs64(const char* path, struct statvfs64* st) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(statvfs64)(path, st);
  static_assert(sizeof(struct statvfs64) == sizeof(struct statvfs), "one record on this host");
  return withRecord([&](struct _reent* r) {
    return files::statvfs(r, path, reinterpret_cast<struct statvfs*>(st));
  });
}

// --- Directories ------------------------------------------------------------------------------

DIR* opendir(const char* path) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(opendir)(path);
  return withRecord(
      [&](struct _reent* r) { return reinterpret_cast<DIR*>(files::opendir(r, path)); });
}

struct dirent* readdir(DIR* dir) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(readdir)(dir);
  return withRecord([&](struct _reent* r) {
    return files::readdir(r, reinterpret_cast<files::Directory*>(dir));
  });
}

struct dirent64* readdir64(DIR* dir) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(readdir64)(dir);
  static_assert(sizeof(struct dirent64) == sizeof(struct dirent), "one record on this host");
  return withRecord([&](struct _reent* r) {
    return reinterpret_cast<struct dirent64*>(
        files::readdir(r, reinterpret_cast<files::Directory*>(dir)));
  });
}

void rewinddir(DIR* dir) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(rewinddir)(dir);
  withRecord([&](struct _reent* r) {
    files::rewinddir(r, reinterpret_cast<files::Directory*>(dir));
    return 0;
  });
}

long telldir(DIR* dir) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(telldir)(dir);
  return withRecord([&](struct _reent* r) {
    return files::telldir(r, reinterpret_cast<files::Directory*>(dir));
  });
}

void seekdir(DIR* dir, long position) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(seekdir)(dir, position);
  withRecord([&](struct _reent* r) {
    files::seekdir(r, reinterpret_cast<files::Directory*>(dir), position);
    return 0;
  });
}

int dirfd(DIR* dir) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(dirfd)(dir);
  return withRecord(
      [&](struct _reent* r) { return files::dirfd(r, reinterpret_cast<files::Directory*>(dir)); });
}

int closedir(DIR* dir) {
  if (!QUILL_PROCESS_FILE_CALL()) return HOST(closedir)(dir);
  return withRecord([&](struct _reent* r) {
    return files::closedir(r, reinterpret_cast<files::Directory*>(dir));
  });
}

}  // extern "C"

// Start-up refers to this, so the linker takes this file whatever else defines its functions.
extern "C" const int __quillrt_layer_files = 1;
