// The end of a process that raised a signal nothing handles (abort, a failed assert, raise):
// it stops in svcBreak, and tells a debugger which signal and whose call, so the report can
// name the app's code.
//
// The record handed to svcBreakWithData(USERBREAK_PANIC, record, 12):
//   +0  "SIG\0"   what the record is
//   +4  u32       the signal's number
//   +8  u32       the address of the call that raised it (0: unknown)
#include "internal.h"

#include <string.h>

extern "C" void __quillrt_signalled(int signal, const void* caller) {
  u32 record[3];
  memcpy(record, "SIG", 4);
  record[1] = static_cast<u32>(signal);
  record[2] = static_cast<u32>(reinterpret_cast<uintptr_t>(caller));
  svcBreakWithData(USERBREAK_PANIC, record, sizeof record);
}
