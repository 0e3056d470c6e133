// The device table of the runtime library's file descriptors. Every slot starts with the null
// device; the console puts its own device into the standard output and error slots.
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
