// Open file descriptors: which device serves each, and the state the device keeps for it.
//
// Opening takes a free slot under the lock, then asks the device outside it (the device may
// wait on a service); a slot whose device is set but whose descriptor is still -1 is being
// opened and belongs to nobody else meanwhile. Lookups take the lock only to find the slot.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <3ds/synchronization.h>

#include "system/files/files.h"

namespace files {

namespace {

struct Slot {
  const devoptab_t* device;  // null: free
  int fd;                    // -1 while the file is being opened
  void* state;               // the device's structSize bytes
};

Slot gSlots[kMaxOpenFiles];
LightLock gLock = 1;  // free, nobody waiting

class Hold {
 public:
  Hold() { LightLock_Lock(&gLock); }
  ~Hold() { LightLock_Unlock(&gLock); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

bool standardStream(int fd) {
  return fd >= STD_IN && fd <= STD_ERR;
}

// The open file `fd`, or null.
Slot* slotOf(int fd) {
  if (fd < 0 || standardStream(fd)) return nullptr;
  Hold hold;
  for (Slot& slot : gSlots) {
    if (slot.device != nullptr && slot.fd == fd) return &slot;
  }
  return nullptr;
}

// A descriptor's device, or null with EBADF.
const devoptab_t* deviceOf(struct _reent* r, int fd) {
  if (standardStream(fd) && devoptab_list[fd] != nullptr) return devoptab_list[fd];
  if (const Slot* slot = slotOf(fd)) return slot->device;
  r->_errno = EBADF;
  return nullptr;
}

// A free slot, now `device`'s file being opened; null when every slot is taken.
Slot* takeSlot(const devoptab_t* device) {
  Hold hold;
  for (Slot& slot : gSlots) {
    if (slot.device == nullptr) {
      slot = Slot{device, -1, nullptr};
      return &slot;
    }
  }
  return nullptr;
}

void release(Slot* slot) {
  if (slot->fd >= 0) target::releaseDescriptor(static_cast<int>(slot - gSlots), slot->fd);
  free(slot->state);
  Hold hold;
  *slot = Slot{nullptr, -1, nullptr};
}

int unsupported(struct _reent* r, int error) {
  r->_errno = error;
  return -1;
}

}  // namespace

int open(struct _reent* r, const char* path, int flags, int mode) {
  char whole[kPathMax];
  const devoptab_t* device;
  if (!resolve(r, path, whole, &device)) return -1;
  if (device->open_r == nullptr) return unsupported(r, ENOSYS);
  Slot* slot = takeSlot(device);
  if (slot == nullptr) return unsupported(r, EMFILE);
  if (device->structSize > 0) {
    slot->state = calloc(1, device->structSize);
    if (slot->state == nullptr) {
      release(slot);
      return unsupported(r, ENOMEM);
    }
  }
  const int fd = target::reserveDescriptor(r, static_cast<int>(slot - gSlots));
  if (fd < 0) {
    release(slot);
    return -1;
  }
  slot->fd = fd;
  if (device->open_r(r, fd, whole, flags, mode) < 0) {
    release(slot);
    return -1;
  }
  return fd;
}

int close(struct _reent* r, int fd) {
  if (standardStream(fd)) return 0;  // the standard streams stay for the whole process
  Slot* slot = slotOf(fd);
  if (slot == nullptr) return unsupported(r, EBADF);
  const int result = slot->device->close_r != nullptr ? slot->device->close_r(r, fd) : 0;
  release(slot);
  return result;
}

ssize_t read(struct _reent* r, int fd, void* buffer, size_t length) {
  const devoptab_t* device = deviceOf(r, fd);
  if (device == nullptr) return -1;
  if (device->read_r == nullptr) return unsupported(r, EBADF);
  return device->read_r(r, fd, static_cast<char*>(buffer), length);
}

ssize_t write(struct _reent* r, int fd, const void* buffer, size_t length) {
  const devoptab_t* device = deviceOf(r, fd);
  if (device == nullptr) return -1;
  if (device->write_r == nullptr) return unsupported(r, EBADF);
  return device->write_r(r, fd, static_cast<const char*>(buffer), length);
}

off_t lseek(struct _reent* r, int fd, off_t offset, int whence) {
  const devoptab_t* device = deviceOf(r, fd);
  if (device == nullptr) return -1;
  if (standardStream(fd) || device->seek_r == nullptr) return unsupported(r, ESPIPE);
  return device->seek_r(r, fd, offset, whence);
}

// A standard stream is a character device, which makes the C library buffer it by lines.
int fstat(struct _reent* r, int fd, struct stat* st) {
  const devoptab_t* device = deviceOf(r, fd);
  if (device == nullptr) return -1;
  if (standardStream(fd)) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR;
    return 0;
  }
  if (device->fstat_r == nullptr) return unsupported(r, ENOSYS);
  return device->fstat_r(r, fd, st);
}

int ftruncate(struct _reent* r, int fd, off_t length) {
  const devoptab_t* device = deviceOf(r, fd);
  if (device == nullptr) return -1;
  if (standardStream(fd) || device->ftruncate_r == nullptr) return unsupported(r, EINVAL);
  return device->ftruncate_r(r, fd, length);
}

int fsync(struct _reent* r, int fd) {
  const devoptab_t* device = deviceOf(r, fd);
  if (device == nullptr) return -1;
  if (standardStream(fd) || device->fsync_r == nullptr) return 0;
  return device->fsync_r(r, fd);
}

int isatty(struct _reent* r, int fd) {
  if (deviceOf(r, fd) == nullptr) return 0;
  if (standardStream(fd)) return 1;
  r->_errno = ENOTTY;
  return 0;
}

bool owns(int fd) {
  return standardStream(fd) || slotOf(fd) != nullptr;
}

void closeAll(struct _reent* r, const devoptab_t* device) {
  for (Slot& slot : gSlots) {
    int fd = -1;
    {
      Hold hold;
      if (slot.device != nullptr && slot.fd >= 0 && (device == nullptr || slot.device == device))
        fd = slot.fd;
    }
    if (fd >= 0) close(r, fd);
  }
}

}  // namespace files

extern "C" void* devoptab_fileState(int fd) {
  files::Slot* slot = files::slotOf(fd);
  return slot != nullptr ? slot->state : nullptr;
}
