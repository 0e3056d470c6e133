// The device's paths: stat, the default directory, and listings, which walk a directory's
// children along their sibling links.
#include <errno.h>
#include <string.h>

#include "romfs/romfs_internal.h"

namespace romfs {

namespace {

// The UTF-8 of a record's UTF-16 name into `out` (NAME_MAX bytes and a zero).
void utf8Name(const uint16_t* units, uint32_t count, char* out) {
  size_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    // A high surrogate joins the low one after it and ++i consumes both, so D83D DE00 becomes
    // U+1F600. An unpaired surrogate is kept and comes out as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    const size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // Stops before a character that would not fit whole, so the name is not cut inside a sequence
    // and the zero still has room.
    if (n + length > 255) break;
    static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills from the last byte back, six bits at a time: U+20AC gives AC, then 82, then E2, whose
    // lead byte takes the bits left over.
    for (size_t k = length; k-- > 0;) {
      out[n + k] = static_cast<char>(length == 1 ? c
                                     : k == 0    ? kLead[length] | c
                                                 : 0x80 | (c & 0x3F));
      c >>= 6;
    }
    n += length;
  }
  out[n] = '\0';
}

}  // namespace

// `found` is usable only when this returns 0; otherwise errno says why. `*mount` is written even
// on failure, as null when no mount has the path's device name. The search starts at the image's
// root, whatever directory was entered before.
int find(struct _reent* r, const char* path, Found& found, Mount** mount) {
  const char* rest = nullptr;
  *mount = mountOf(path, &rest);
  if (*mount == nullptr) {
    r->_errno = ENODEV;
    return -1;
  }
  found = lookup((*mount)->image, 0, rest);
  switch (found.kind) {
    case Found::kDirectory:
    case Found::kFile:
      return 0;
    case Found::kMissing:
      r->_errno = ENOENT;
      break;
    case Found::kNotADirectory:
      r->_errno = ENOTDIR;
      break;
    case Found::kBadName:
      r->_errno = ENAMETOOLONG;
      break;
    case Found::kBroken:
      r->_errno = EIO;
      break;
  }
  return -1;
}

void fillStat(const Found& found, struct stat* st) {
  memset(st, 0, sizeof *st);
  if (found.kind == Found::kDirectory) {
    st->st_mode = S_IFDIR | 0555;
    // Inode numbers are record offsets within each kind's own table, so a directory and a file can
    // share one.
    st->st_ino = found.dir.offset;
  } else {
    st->st_mode = S_IFREG | 0444;
    st->st_size = static_cast<off_t>(found.file.dataSize);
    // Rounds up to whole 512-byte blocks: 513 bytes give 2, an empty file 0.
    st->st_blocks = static_cast<blkcnt_t>((found.file.dataSize + 511) / 512);
    st->st_ino = found.file.offset;
  }
  st->st_nlink = 1;
  st->st_blksize = 0x2000;
}

int statPath(struct _reent* r, const char* path, struct stat* st) {
  Found found;
  Mount* mount = nullptr;
  if (find(r, path, found, &mount) != 0) return -1;
  fillStat(found, st);
  return 0;
}

// Only checks that the path names a directory; nothing is remembered here.
int enterDirectory(struct _reent* r, const char* path) {
  Found found;
  Mount* mount = nullptr;
  if (find(r, path, found, &mount) != 0) return -1;
  if (found.kind != Found::kDirectory) {
    r->_errno = ENOTDIR;
    return -1;
  }
  return 0;
}

int openDirectory(struct _reent* r, void* state, const char* path) {
  auto* dir = static_cast<OpenDirectory*>(state);
  Found found;
  if (find(r, path, found, &dir->mount) != 0) return -1;
  if (found.kind != Found::kDirectory) {
    r->_errno = ENOTDIR;
    return -1;
  }
  dir->nextDir = found.dir.firstDir;
  dir->nextFile = found.dir.firstFile;
  // nextEntry spends one step per entry from this budget, which subdirectories and files share, so
  // sibling links that form a loop cannot list forever.
  dir->steps = dir->mount->image.dirSteps() + dir->mount->image.fileSteps();
  return 0;
}

// Lists subdirectories first, then files. Returns 1 with an entry filled in, 0 at the end, and -1
// with errno set.
int nextEntry(struct _reent* r, void* state, char* name, struct stat* st) {
  auto* dir = static_cast<OpenDirectory*>(state);
  const Image& image = dir->mount->image;
  Found found{};
  // Tested before the budget, so a listing that has used its last step still ends normally.
  if (dir->nextDir == kNone && dir->nextFile == kNone) return 0;
  // A link past the records, or more links than there are records: the image is broken.
  if (dir->steps-- == 0) {
    r->_errno = EIO;
    return -1;
  }
  if (dir->nextDir != kNone) {
    found.kind = Found::kDirectory;
    if (!image.dir(dir->nextDir, found.dir)) {
      r->_errno = EIO;
      return -1;
    }
    dir->nextDir = found.dir.sibling;
    utf8Name(found.dir.name, found.dir.units, name);
  } else {
    found.kind = Found::kFile;
    if (!image.file(dir->nextFile, found.file)) {
      r->_errno = EIO;
      return -1;
    }
    dir->nextFile = found.file.sibling;
    utf8Name(found.file.name, found.file.units, name);
  }
  fillStat(found, st);
  return 1;
}

int closeDirectory(struct _reent*, void*) {
  return 0;
}

}  // namespace romfs
