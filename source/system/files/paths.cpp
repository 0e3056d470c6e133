// Paths: the default directory, and making a path whole before its device sees it.
//
// A whole path is "name:/a/b": the device's name, a colon, and the names from the device's
// root. Resolving joins a path without a device to the default directory (or, when it starts
// with '/', to the default directory's device), drops "." and empty names, and cancels each
// ".." against the name before it. A ".." with nothing before it is kept: climbing above a
// device's root is the device's to refuse, as the SD card's service does.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "system/files/files.h"

namespace files {

namespace {

// The default directory, whole; none until a device sets one.
const devoptab_t* gDefaultDevice;
char gDefaultDirectory[kPathMax];

// Appends the names of `path` to the whole path `out` (which ends in "name:/" or in a name),
// as the rules above say. False when the result does not fit.
bool appendNames(char* out, const char* path) {
  size_t length = strlen(out);
  const size_t root = static_cast<size_t>(strchr(out, ':') - out) + 1;  // where "/..." starts
  while (*path != '\0') {
    while (*path == '/') ++path;
    const char* end = path;
    while (*end != '\0' && *end != '/') ++end;
    const size_t n = static_cast<size_t>(end - path);
    if (n == 0 || (n == 1 && path[0] == '.')) {
      path = end;
      continue;
    }
    const char* last = strrchr(out + root, '/') + 1;  // the last name, or "" at the root
    const bool parent = n == 2 && path[0] == '.' && path[1] == '.';
    if (parent && *last != '\0' && strcmp(last, "..") != 0) {
      length = static_cast<size_t>(last - out) - (last - out > static_cast<ptrdiff_t>(root + 1));
      out[length] = '\0';
    } else {
      const bool atRoot = length == root + 1;
      if (length + (atRoot ? 0 : 1) + n + 1 > kPathMax) return false;
      if (!atRoot) out[length++] = '/';
      memcpy(out + length, path, n);
      length += n;
      out[length] = '\0';
    }
    path = end;
  }
  return true;
}

}  // namespace

bool resolve(struct _reent* r, const char* path, char* out, const devoptab_t** device) {
  if (*path == '\0') {
    r->_errno = ENOENT;
    return false;
  }
  const char* colon = strchr(path, ':');
  const char* slash = strchr(path, '/');
  const char* names = path;
  if (colon != nullptr && (slash == nullptr || colon < slash)) {
    *device = findDevice(path, static_cast<size_t>(colon - path));
    if (*device == nullptr) {
      r->_errno = ENODEV;
      return false;
    }
    names = colon + 1;
  } else {
    *device = gDefaultDevice;
    if (*device == nullptr) {
      r->_errno = ENOENT;
      return false;
    }
  }
  const size_t nameLength = strlen((*device)->name);
  if (nameLength + 3 > kPathMax) {
    r->_errno = ENAMETOOLONG;
    return false;
  }
  if (names == path && *path != '/') {
    strcpy(out, gDefaultDirectory);
  } else {
    memcpy(out, (*device)->name, nameLength);
    strcpy(out + nameLength, ":/");
  }
  if (!appendNames(out, names)) {
    r->_errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

void setDefaultDirectory(const devoptab_t* device, const char* path) {
  gDefaultDevice = device;
  if (device == nullptr) path = "";
  const size_t length = strnlen(path, kPathMax - 1);
  memcpy(gDefaultDirectory, path, length);
  gDefaultDirectory[length] = '\0';
}

void leaveDevice(const devoptab_t* device) {
  if (gDefaultDevice == device) setDefaultDirectory(nullptr, "");
}

int chdir(struct _reent* r, const char* path) {
  char whole[kPathMax];
  const devoptab_t* device;
  if (!resolve(r, path, whole, &device)) return -1;
  if (device->chdir_r == nullptr) {
    r->_errno = ENOTSUP;
    return -1;
  }
  if (device->chdir_r(r, whole) != 0) return -1;
  setDefaultDirectory(device, whole);
  return 0;
}

char* getcwd(struct _reent* r, char* buffer, size_t size) {
  if (gDefaultDevice == nullptr) {
    r->_errno = ENOENT;
    return nullptr;
  }
  const size_t length = strlen(gDefaultDirectory) + 1;
  // As the C libraries allow, no buffer asks for one of `size` bytes, or of the path's own
  // size when `size` is 0.
  if (buffer == nullptr && size == 0) size = length;
  if (size < length) {
    r->_errno = size == 0 ? EINVAL : ERANGE;
    return nullptr;
  }
  if (buffer == nullptr) buffer = static_cast<char*>(malloc(size));
  if (buffer == nullptr) {
    r->_errno = ENOMEM;
    return nullptr;
  }
  memcpy(buffer, gDefaultDirectory, length);
  return buffer;
}

char* realpath(struct _reent* r, const char* path, char* buffer) {
  char whole[kPathMax];
  const devoptab_t* device;
  struct stat st;
  // Made whole, the path names the entry plainly (the card has no links); it must exist.
  if (!resolve(r, path, whole, &device) || stat(r, whole, &st) != 0) return nullptr;
  const size_t length = strlen(whole) + 1;
  if (buffer == nullptr) buffer = static_cast<char*>(malloc(length));
  if (buffer == nullptr) {
    r->_errno = ENOMEM;
    return nullptr;
  }
  memcpy(buffer, whole, length);
  return buffer;
}

}  // namespace files
