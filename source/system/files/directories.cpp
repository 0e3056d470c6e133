// Directory streams: opendir and its kin over a device's directory operations.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "system/files/files.h"

namespace files {

struct Directory {
  const devoptab_t* device;
  char path[kPathMax];  // whole, to open it again for rewinddir
  bool open;
  long position;  // entries read since the directory was opened
  struct dirent entry;
  alignas(8) unsigned char state[];  // the device's dirStateSize bytes
};

Directory* opendir(struct _reent* r, const char* path) {
  char whole[kPathMax];
  const devoptab_t* device;
  if (!resolve(r, path, whole, &device)) return nullptr;
  if (device->diropen_r == nullptr) {
    r->_errno = ENOTDIR;
    return nullptr;
  }
  auto* dir = static_cast<Directory*>(calloc(1, sizeof(Directory) + device->dirStateSize));
  if (dir == nullptr) {
    r->_errno = ENOMEM;
    return nullptr;
  }
  dir->device = device;
  memcpy(dir->path, whole, sizeof whole);
  if (device->diropen_r(r, dir->state, whole) != 0) {
    free(dir);
    return nullptr;
  }
  dir->open = true;
  return dir;
}

struct dirent* readdir(struct _reent* r, Directory* dir) {
  if (dir == nullptr || !dir->open) {
    r->_errno = EBADF;
    return nullptr;
  }
  struct stat st = {};
  if (dir->device->dirnext_r(r, dir->state, dir->entry.d_name, &st) != 1) return nullptr;
  ++dir->position;
  // Entries have no numbers of their own on every device: their place in the listing serves.
  dir->entry.d_ino = static_cast<ino_t>(dir->position);
  dir->entry.d_type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  return &dir->entry;
}

void rewinddir(struct _reent* r, Directory* dir) {
  if (dir == nullptr) return;
  if (dir->open && dir->device->dirclose_r != nullptr) dir->device->dirclose_r(r, dir->state);
  dir->position = 0;
  dir->open = dir->device->diropen_r(r, dir->state, dir->path) == 0;
}

long telldir(struct _reent* r, Directory* dir) {
  if (dir == nullptr) {
    r->_errno = EBADF;
    return -1;
  }
  return dir->position;
}

// Devices read a directory only forward, so a place before the current one is reached from
// the start again.
void seekdir(struct _reent* r, Directory* dir, long position) {
  if (dir == nullptr) return;
  if (position < dir->position || !dir->open) rewinddir(r, dir);
  while (dir->position < position && readdir(r, dir) != nullptr) {
  }
}

int dirfd(struct _reent* r, Directory* dir) {
  r->_errno = dir == nullptr ? EINVAL : ENOTSUP;
  return -1;
}

int closedir(struct _reent* r, Directory* dir) {
  if (dir == nullptr) {
    r->_errno = EBADF;
    return -1;
  }
  int result = 0;
  if (dir->open && dir->device->dirclose_r != nullptr)
    result = dir->device->dirclose_r(r, dir->state);
  free(dir);
  return result;
}

}  // namespace files
