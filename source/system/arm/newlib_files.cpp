// newlib's file layer. The process opens no files: descriptors below STD_MAX are the devices
// of devoptab_list (standard input, output and error among them), and every other descriptor
// or operation is answered with the error a system without it would give.
#include "internal.h"

#include <errno.h>
#include <reent.h>
#include <sys/stat.h>

namespace {

const devoptab_t* deviceOf(int fd) {
  if (fd < 0 || fd >= STD_MAX) return nullptr;
  return devoptab_list[fd];
}

}  // namespace

extern "C" {

_ssize_t _write_r(struct _reent* r, int fd, const void* ptr, size_t len) {
  const devoptab_t* device = deviceOf(fd);
  if (device == nullptr || device->write_r == nullptr) {
    r->_errno = EBADF;
    return -1;
  }
  return device->write_r(r, fd, static_cast<const char*>(ptr), len);
}

_ssize_t _read_r(struct _reent* r, int fd, void* ptr, size_t len) {
  const devoptab_t* device = deviceOf(fd);
  if (device == nullptr || device->read_r == nullptr) {
    r->_errno = EBADF;
    return -1;
  }
  return device->read_r(r, fd, static_cast<char*>(ptr), len);
}

int _open_r(struct _reent* r, const char*, int, int) {
  r->_errno = ENOENT;
  return -1;
}

// The devices stay open for the whole process.
int _close_r(struct _reent* r, int fd) {
  if (deviceOf(fd) == nullptr) {
    r->_errno = EBADF;
    return -1;
  }
  return 0;
}

_off_t _lseek_r(struct _reent* r, int fd, _off_t, int) {
  r->_errno = deviceOf(fd) == nullptr ? EBADF : ESPIPE;
  return -1;
}

// A device is a character device, which makes the runtime library buffer it by lines.
int _fstat_r(struct _reent* r, int fd, struct stat* st) {
  if (deviceOf(fd) == nullptr) {
    r->_errno = EBADF;
    return -1;
  }
  *st = {};
  st->st_mode = S_IFCHR;
  return 0;
}

int _isatty_r(struct _reent* r, int fd) {
  if (deviceOf(fd) == nullptr) {
    r->_errno = EBADF;
    return 0;
  }
  return 1;
}

}  // extern "C"
