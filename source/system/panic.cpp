// Stopping the process when the runtime cannot go on, saying why first.
//
// The reason goes to the debug output (the simulator prints it on standard error; on the
// console a debugger shows it), then svcBreak(USERBREAK_PANIC) stops the process. The text is
// put together here by hand, with no call into the runtime library: several callers run before
// that library is set up, or inside it (the reentrancy hook).
#include "internal.h"

namespace {

constexpr size_t kLineMax = 160;

// Appends `value` in lower-case hex, without leading zeros.
size_t appendHex(char* out, size_t at, u32 value) {
  char digits[8];
  size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0 && at < kLineMax) out[at++] = digits[--count];
  return at;
}

}  // namespace

void __quillrt_panic(const char* why, u32 value) {
  char line[kLineMax];
  size_t length = 0;
  for (const char* p = why; *p != '\0' && length < kLineMax; p++) {
    if (p[0] == '%' && p[1] == 'x') {
      length = appendHex(line, length, value);
      p++;
    } else {
      line[length++] = *p;
    }
  }
  svcOutputDebugString(line, static_cast<s32>(length));
  __panic();
  __builtin_unreachable();  // __panic never returns, but is not declared so
}
