// The device's open files: a file record found at open, and the position of each descriptor.
#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "internal.h"
#include "romfs/romfs_internal.h"

namespace romfs {

namespace {

// The largest piece one command reads: a buffer descriptor's size has 28 bits.
constexpr size_t kLargestPiece = 0x08000000;

OpenFile* fileOf(struct _reent* r, int fd) {
  auto* file = static_cast<OpenFile*>(devoptab_fileState(fd));
  if (file == nullptr) r->_errno = EBADF;
  return file;
}

}  // namespace

int readOnly(struct _reent* r) {
  r->_errno = EROFS;
  return -1;
}

int openFile(struct _reent* r, int fd, const char* path, int flags, int) {
  OpenFile* open = fileOf(r, fd);
  if (open == nullptr) return -1;
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND))) {
    // Creating a file that is there already is refused as it would be anywhere.
    Found found;
    Mount* mount = nullptr;
    if ((flags & O_CREAT) && (flags & O_EXCL) && find(r, path, found, &mount) == 0) {
      r->_errno = EEXIST;
      return -1;
    }
    return readOnly(r);
  }
  Found found;
  if (find(r, path, found, &open->mount) != 0) return -1;
  if (found.kind == Found::kDirectory) {
    r->_errno = EISDIR;
    return -1;
  }
  open->file = found.file;
  open->position = 0;
  LightLock_Init(&open->lock);
  return 0;
}

int closeFile(struct _reent* r, int fd) {
  return fileOf(r, fd) == nullptr ? -1 : 0;
}

ssize_t readFile(struct _reent* r, int fd, char* ptr, size_t len) {
  OpenFile* open = fileOf(r, fd);
  if (open == nullptr) return -1;
  HeldLightLock held(&open->lock);
  const u64 size = open->file.dataSize;
  if (open->position >= size || len == 0) return 0;
  u64 want = size - open->position;
  if (want > len) want = len;
  if (want > kLargestPiece) want = kLargestPiece;
  u32 done = 0;
  const Result rc = readData(*open->mount, open->file.dataOffset + open->position, ptr,
                             static_cast<u32>(want), done);
  if (R_FAILED(rc)) {
    r->_errno = EIO;
    return -1;
  }
  open->position += done;
  return static_cast<ssize_t>(done);
}

ssize_t writeFile(struct _reent* r, int fd, const char*, size_t) {
  if (fileOf(r, fd) == nullptr) return -1;
  // The file is open for reading only, as every file of the device is.
  r->_errno = EBADF;
  return -1;
}

off_t seekFile(struct _reent* r, int fd, off_t offset, int whence) {
  OpenFile* open = fileOf(r, fd);
  if (open == nullptr) return -1;
  HeldLightLock held(&open->lock);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(open->position);
  } else if (whence == SEEK_END) {
    base = static_cast<int64_t>(open->file.dataSize);
  } else if (whence != SEEK_SET) {
    r->_errno = EINVAL;
    return -1;
  }
  const int64_t position = base + offset;
  if (position < 0 || (offset > 0 && position < base)) {
    r->_errno = EINVAL;
    return -1;
  }
  open->position = static_cast<u64>(position);
  return static_cast<off_t>(position);
}

int statFile(struct _reent* r, int fd, struct stat* st) {
  OpenFile* open = fileOf(r, fd);
  if (open == nullptr) return -1;
  Found found{Found::kFile, {}, open->file};
  fillStat(found, st);
  return 0;
}

}  // namespace romfs
