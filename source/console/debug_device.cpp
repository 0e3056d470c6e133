// Where standard error goes (consoleDebugInit): nowhere, the kernel's debug output, or the
// console.
#include <3ds/svc.h>

#include "console/console_internal.h"

namespace {

ssize_t svcWrite(struct _reent*, int, const char* ptr, size_t len) {
  if (ptr == nullptr) return -1;
  svcOutputDebugString(ptr, static_cast<s32>(len));
  // The kernel call's result is ignored and the full length reported, so stdio sees no short
  // write.
  return static_cast<ssize_t>(len);
}

const devoptab_t dotab_svc = {"svc", 0, svcWrite, nullptr};

}  // namespace

bool gConsoleStderrChosen;

extern "C" void consoleDebugInit(debugDevice device) {
  switch (device) {
    case debugDevice_SVC:
      devoptab_list[STD_ERR] = &dotab_svc;
      break;
    case debugDevice_CONSOLE:
      devoptab_list[STD_ERR] = &dotab_stdout;
      break;
    // Any other value discards the output.
    default:
      devoptab_list[STD_ERR] = &dotab_null;
      break;
  }
  // Without a buffer, a message reaches the device even if the program crashes right after.
  setvbuf(__getreent()->_stderr, nullptr, _IONBF, 0);
  // Makes a later first consoleInit leave this entry alone.
  gConsoleStderrChosen = true;
}
