// The calls that act on a path: each is carried out by the path's device.
#include <errno.h>
#include <fcntl.h>

#include "system/files/files.h"

namespace files {

namespace {

// Resolves `path` and calls `operation` of its device with the whole path; ENOSYS when the
// device has no such operation.
template <typename Operation, typename... Args>
int onPath(struct _reent* r, const char* path, Operation devoptab_t::*operation, Args... args) {
  char whole[kPathMax];
  const devoptab_t* device;
  if (!resolve(r, path, whole, &device)) return -1;
  if (device->*operation == nullptr) {
    r->_errno = ENOSYS;
    return -1;
  }
  return (device->*operation)(r, whole, args...);
}

}  // namespace

int stat(struct _reent* r, const char* path, struct stat* st) {
  return onPath(r, path, &devoptab_t::stat_r, st);
}

int unlink(struct _reent* r, const char* path) {
  return onPath(r, path, &devoptab_t::unlink_r);
}

int remove(struct _reent* r, const char* path) {
  if (unlink(r, path) == 0) return 0;
  if (r->_errno != EISDIR) return -1;
  return rmdir(r, path);
}

int rename(struct _reent* r, const char* oldPath, const char* newPath) {
  char from[kPathMax], to[kPathMax];
  const devoptab_t *fromDevice, *toDevice;
  if (!resolve(r, oldPath, from, &fromDevice) || !resolve(r, newPath, to, &toDevice)) return -1;
  if (fromDevice != toDevice) {
    r->_errno = EXDEV;
    return -1;
  }
  if (fromDevice->rename_r == nullptr) {
    r->_errno = ENOSYS;
    return -1;
  }
  return fromDevice->rename_r(r, from, to);
}

int mkdir(struct _reent* r, const char* path, int mode) {
  return onPath(r, path, &devoptab_t::mkdir_r, mode);
}

int rmdir(struct _reent* r, const char* path) {
  return onPath(r, path, &devoptab_t::rmdir_r);
}

int truncate(struct _reent* r, const char* path, off_t length) {
  const int fd = open(r, path, O_WRONLY, 0);
  if (fd < 0) return -1;
  const int result = ftruncate(r, fd, length);
  const int error = r->_errno;
  close(r, fd);
  r->_errno = error;
  return result;
}

int statvfs(struct _reent* r, const char* path, struct statvfs* st) {
  return onPath(r, path, &devoptab_t::statvfs_r, st);
}

}  // namespace files
