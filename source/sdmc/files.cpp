// The device's open files: each is a session of the file-system service, and the device keeps
// the file's offset, as the service reads and writes at the offset it is told.
//
// The service has no append mode either: an O_APPEND write learns the file's size and writes
// there. Between the two another append could land at the same size and be overwritten, so the
// pair is one step for all appends of the process (on any file: appends are short, and a lock
// per file would need the files told apart by name).
#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "internal.h"
#include "sdmc/sdmc_internal.h"

namespace sdmc {

namespace {

// The largest piece one command moves: a buffer descriptor's size has 28 bits. A longer read
// or write is short, as the C library allows and retries.
constexpr size_t kLargestPiece = 0x08000000;
// What the C library is told to buffer a file in.
constexpr blksize_t kBlockSize = 0x2000;

OpenFile* fileOf(struct _reent* r, int fd) {
  auto* file = static_cast<OpenFile*>(devoptab_fileState(fd));
  if (file == nullptr) r->_errno = EBADF;
  return file;
}

u32 openFlagsOf(int flags) {
  switch (flags & O_ACCMODE) {
    case O_RDONLY:
      return FS_OPEN_READ;
    case O_WRONLY:
      return FS_OPEN_WRITE;
    case O_RDWR:
      return FS_OPEN_READ | FS_OPEN_WRITE;
    default:
      return 0;
  }
}

constexpr Result kAlreadyExists = static_cast<Result>(0xC82044BE);
constexpr Result kOutOfSpace = static_cast<Result>(0xC86044D2);

LightLock gAppendLock = 1;  // free, nobody waiting

u32 pieceOf(size_t len) {
  return static_cast<u32>(len < kLargestPiece ? len : kLargestPiece);
}

// Writes `len` bytes at `offset`, or as many as the card has room for. The service writes a
// piece whole or not at all; when the card is too full for all of it, halving finds the
// longest part that fits, so that the card fills to its last byte and the write is short, as
// POSIX has it. kOutOfSpace only when not one byte fits.
Result writeFitting(const OpenFile& file, u64 offset, const char* ptr, u32 len, u32& done) {
  const u32 flags = (file.flags & O_SYNC) ? FS_WRITE_FLUSH : 0;
  done = 0;
  Result rc = FSFILE_Write(file.handle, &done, offset, ptr, len, flags);
  // Known throughout: `done` bytes are written, and `tooMany` bytes from `offset` do not fit.
  u32 tooMany = len;
  while (rc == kOutOfSpace && tooMany - done > 1) {
    const u32 piece = (tooMany - done) / 2;
    u32 n = 0;
    const Result part = FSFILE_Write(file.handle, &n, offset + done, ptr + done, piece, flags);
    if (part == kOutOfSpace) {
      tooMany = done + piece;
    } else if (R_FAILED(part)) {
      rc = part;
    } else {
      done += n;
    }
  }
  // Bytes written make the write a short one, whatever stopped it.
  return done > 0 ? 0 : rc;
}

}  // namespace

int openFile(struct _reent* r, int fd, const char* path, int flags, int) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  u32 openFlags = openFlagsOf(flags);
  if (openFlags == 0) {
    r->_errno = EINVAL;
    return -1;
  }
  if ((flags & O_CREAT) && (flags & O_EXCL)) {
    // Created first, so that a file that exists is refused rather than opened.
    const Result rc = FSUSER_CreateFile(archive(), card.path, 0, 0);
    if (R_FAILED(rc)) return fail(r, rc);
  } else if ((flags & O_CREAT) && (openFlags & FS_OPEN_WRITE)) {
    openFlags |= FS_OPEN_CREATE;
  } else if (flags & O_CREAT) {
    // The service creates only files opened for writing.
    const Result rc = FSUSER_CreateFile(archive(), card.path, 0, 0);
    if (R_FAILED(rc) && rc != kAlreadyExists) return fail(r, rc);
  }
  Handle handle = 0;
  Result rc = FSUSER_OpenFile(&handle, archive(), card.path, openFlags, 0);
  if (R_FAILED(rc)) return fail(r, rc);
  if ((flags & O_TRUNC) && (openFlags & FS_OPEN_WRITE)) {
    rc = FSFILE_SetSize(handle, 0);
    if (R_FAILED(rc)) {
      FSFILE_Close(handle);
      return fail(r, rc);
    }
  }
  *file = OpenFile{handle, flags, 0, 0};
  LightLock_Init(&file->lock);
  return 0;
}

int closeFile(struct _reent* r, int fd) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  const Result rc = FSFILE_Close(file->handle);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

ssize_t readFile(struct _reent* r, int fd, char* ptr, size_t len) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  HeldLightLock held(&file->lock);
  u32 done = 0;
  const Result rc = FSFILE_Read(file->handle, &done, file->offset, ptr, pieceOf(len));
  if (R_FAILED(rc)) return fail(r, rc);
  file->offset += done;
  return static_cast<ssize_t>(done);
}

ssize_t writeFile(struct _reent* r, int fd, const char* ptr, size_t len) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  HeldLightLock held(&file->lock);
  u32 done = 0;
  Result rc = 0;
  if (file->flags & O_APPEND) {
    HeldLightLock appending(&gAppendLock);
    rc = FSFILE_GetSize(file->handle, &file->offset);
    if (R_SUCCEEDED(rc)) rc = writeFitting(*file, file->offset, ptr, pieceOf(len), done);
  } else {
    rc = writeFitting(*file, file->offset, ptr, pieceOf(len), done);
  }
  if (R_FAILED(rc)) return fail(r, rc);
  file->offset += done;
  return static_cast<ssize_t>(done);
}

off_t seekFile(struct _reent* r, int fd, off_t offset, int whence) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  HeldLightLock held(&file->lock);
  u64 base = 0;
  if (whence == SEEK_CUR) {
    base = file->offset;
  } else if (whence == SEEK_END) {
    const Result rc = FSFILE_GetSize(file->handle, &base);
    if (R_FAILED(rc)) return fail(r, rc);
  } else if (whence != SEEK_SET) {
    r->_errno = EINVAL;
    return -1;
  }
  // off_t is 32 bits in the console's C library: a position it cannot hold is refused.
  constexpr u64 kLargest = static_cast<u64>(static_cast<off_t>(~u64{0} >> 1));
  const u64 magnitude = offset < 0 ? -static_cast<u64>(offset) : static_cast<u64>(offset);
  if (offset < 0 && magnitude > base) {
    r->_errno = EINVAL;
    return -1;
  }
  const u64 position = offset < 0 ? base - magnitude : base + magnitude;
  if (position > kLargest || (offset > 0 && position < base)) {
    r->_errno = EOVERFLOW;
    return -1;
  }
  file->offset = position;
  return static_cast<off_t>(position);
}

int statFile(struct _reent* r, int fd, struct stat* st) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  u64 size = 0;
  const Result rc = FSFILE_GetSize(file->handle, &size);
  if (R_FAILED(rc)) return fail(r, rc);
  memset(st, 0, sizeof *st);
  st->st_mode = S_IFREG | 0666;
  st->st_nlink = 1;
  st->st_size = static_cast<off_t>(size);
  st->st_blksize = kBlockSize;
  st->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
  return 0;
}

int truncateFile(struct _reent* r, int fd, off_t length) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  if (length < 0) {
    r->_errno = EINVAL;
    return -1;
  }
  const Result rc = FSFILE_SetSize(file->handle, static_cast<u64>(length));
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

int syncFile(struct _reent* r, int fd) {
  OpenFile* file = fileOf(r, fd);
  if (file == nullptr) return -1;
  const Result rc = FSFILE_Flush(file->handle);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

}  // namespace sdmc
