// The runtime library's device table. Every slot starts with the null device: the console puts
// its own into the standard output and error slots (files 1 and 2), and the devices that own
// paths, such as the SD card's, take the free slots above them (system/files/devices.cpp).
#include <3ds/libc_hooks.h>

namespace {

ssize_t nullWrite(struct _reent*, int, const char*, size_t len) {
  return static_cast<ssize_t>(len);
}

ssize_t nullRead(struct _reent*, int, char*, size_t) {
  return 0;
}

}  // namespace

extern "C" {

const devoptab_t dotab_null = {"null", 0, nullWrite, nullRead};

const devoptab_t* devoptab_list[STD_MAX] = {
    &dotab_null, &dotab_null, &dotab_null, &dotab_null, &dotab_null, &dotab_null,
    &dotab_null, &dotab_null, &dotab_null, &dotab_null, &dotab_null, &dotab_null,
    &dotab_null, &dotab_null, &dotab_null, &dotab_null,
};

}  // extern "C"
