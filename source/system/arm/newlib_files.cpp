// newlib's file layer: its system calls, and the POSIX calls on files and directories that the
// console's newlib leaves out, all carried out by the runtime's file layer (system/files).
#include <errno.h>
#include <reent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include "internal.h"
#include "system/files/files.h"

// On the console a file's descriptor is its slot in the file layer's table, after the three
// standard streams; nothing else hands out descriptors.
int files::target::reserveDescriptor(struct _reent*, int slot) {
  return STD_ERR + 1 + slot;
}

void files::target::releaseDescriptor(int, int) {}

void files::target::flushStreams() {
  fflush(nullptr);
}

namespace {

// The global record: Debian's newlib keeps one errno for the whole process.
struct _reent* record() {
  return _REENT;
}

files::Directory* directoryOf(DIR* dir) {
  return reinterpret_cast<files::Directory*>(dir);
}

}  // namespace

extern "C" {

_ssize_t _write_r(struct _reent* r, int fd, const void* ptr, size_t len) {
  return files::write(r, fd, ptr, len);
}

_ssize_t _read_r(struct _reent* r, int fd, void* ptr, size_t len) {
  return files::read(r, fd, ptr, len);
}

int _open_r(struct _reent* r, const char* path, int flags, int mode) {
  return files::open(r, path, flags, mode);
}

int _close_r(struct _reent* r, int fd) {
  return files::close(r, fd);
}

_off_t _lseek_r(struct _reent* r, int fd, _off_t offset, int whence) {
  return files::lseek(r, fd, offset, whence);
}

int _fstat_r(struct _reent* r, int fd, struct stat* st) {
  return files::fstat(r, fd, st);
}

int _isatty_r(struct _reent* r, int fd) {
  return files::isatty(r, fd);
}

int _stat_r(struct _reent* r, const char* path, struct stat* st) {
  return files::stat(r, path, st);
}

int _unlink_r(struct _reent* r, const char* path) {
  return files::unlink(r, path);
}

int _rename_r(struct _reent* r, const char* oldPath, const char* newPath) {
  return files::rename(r, oldPath, newPath);
}

int _mkdir_r(struct _reent* r, const char* path, int mode) {
  return files::mkdir(r, path, mode);
}

int _link_r(struct _reent* r, const char*, const char*) {
  r->_errno = EMLINK;
  return -1;
}

int _isatty(int fd) {
  return files::isatty(record(), fd);
}

// newlib's remove only unlinks; a directory is removed too, as POSIX has it. Both names are
// here, so that newlib's own file of them (which tmpfile would pull in) never links.
int _remove_r(struct _reent* r, const char* path) {
  return files::remove(r, path);
}

int remove(const char* path) {
  return files::remove(record(), path);
}

int mkdir(const char* path, mode_t mode) {
  return files::mkdir(record(), path, static_cast<int>(mode));
}

int rmdir(const char* path) {
  return files::rmdir(record(), path);
}

int chdir(const char* path) {
  return files::chdir(record(), path);
}

char* getcwd(char* buffer, size_t size) {
  return files::getcwd(record(), buffer, size);
}

char* realpath(const char* path, char* buffer) {
  return files::realpath(record(), path, buffer);
}

int ftruncate(int fd, off_t length) {
  return files::ftruncate(record(), fd, length);
}

int truncate(const char* path, off_t length) {
  return files::truncate(record(), path, length);
}

int fsync(int fd) {
  return files::fsync(record(), fd);
}

int fdatasync(int fd) {
  return files::fsync(record(), fd);
}

ssize_t pread(int fd, void* buffer, size_t length, off_t offset) {
  return files::transferAt(record(), fd, offset,
                           [&](struct _reent* r) { return files::read(r, fd, buffer, length); });
}

ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
  return files::transferAt(record(), fd, offset,
                           [&](struct _reent* r) { return files::write(r, fd, buffer, length); });
}

int statvfs(const char* path, struct statvfs* st) {
  return files::statvfs(record(), path, st);
}

DIR* opendir(const char* path) {
  return reinterpret_cast<DIR*>(files::opendir(record(), path));
}

struct dirent* readdir(DIR* dir) {
  return files::readdir(record(), directoryOf(dir));
}

void rewinddir(DIR* dir) {
  files::rewinddir(record(), directoryOf(dir));
}

long telldir(DIR* dir) {
  return files::telldir(record(), directoryOf(dir));
}

void seekdir(DIR* dir, long position) {
  files::seekdir(record(), directoryOf(dir), position);
}

int dirfd(DIR* dir) {
  return files::dirfd(record(), directoryOf(dir));
}

int closedir(DIR* dir) {
  return files::closedir(record(), directoryOf(dir));
}

}  // extern "C"
