// The devices that own paths: the slots of devoptab_list above the standard streams.
#include <string.h>

#include "system/files/files.h"

namespace files {

namespace {

bool freeSlot(const devoptab_t* device) {
  return device == nullptr || device == &dotab_null;
}

}  // namespace

bool addDevice(const devoptab_t* device) {
  if (findDevice(device->name, strlen(device->name)) != nullptr) return false;
  for (int slot = STD_ERR + 1; slot < STD_MAX; ++slot) {
    if (freeSlot(devoptab_list[slot])) {
      devoptab_list[slot] = device;
      return true;
    }
  }
  return false;
}

void removeDevice(struct _reent* r, const devoptab_t* device) {
  for (int slot = STD_ERR + 1; slot < STD_MAX; ++slot) {
    if (devoptab_list[slot] != device) continue;
    // What the C library still holds for the device's files reaches them before they close.
    target::flushStreams();
    closeAll(r, device);
    leaveDevice(device);
    devoptab_list[slot] = &dotab_null;
  }
}

const devoptab_t* findDevice(const char* name, size_t length) {
  for (int slot = STD_ERR + 1; slot < STD_MAX; ++slot) {
    const devoptab_t* device = devoptab_list[slot];
    if (!freeSlot(device) && strlen(device->name) == length &&
        memcmp(device->name, name, length) == 0) {
      return device;
    }
  }
  return nullptr;
}

}  // namespace files
