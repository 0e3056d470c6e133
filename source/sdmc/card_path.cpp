// The device's paths as the service takes them: "sdmc:/a/b" becomes the UTF-16 path "/a/b".
#include <errno.h>
#include <string.h>

#include "sdmc/sdmc_internal.h"

bool sdmc::toCardPath(struct _reent* r, const char* whole, CardPath& out) {
  const char* colon = strchr(whole, ':');
  const auto* p = reinterpret_cast<const unsigned char*>(colon != nullptr ? colon + 1 : whole);
  size_t n = 0;
  auto put = [&](u32 unit) {
    if (n == kMaxPathUnits) return false;
    out.units[n++] = static_cast<u16>(unit);
    return true;
  };
  while (*p != 0) {
    // One UTF-8 character: its length from the lead byte, its value from the rest.
    const unsigned lead = *p;
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    static constexpr u32 kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = length != 0;
    u32 c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    // A continuation byte that is not one (the path's end among them) ends the character.
    for (int k = 1; valid && k < length; ++k) {
      valid = (p[k] & 0xC0) == 0x80;
      c = (c << 6) | (p[k] & 0x3F);
    }
    if (!valid || c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      r->_errno = EILSEQ;
      return false;
    }
    p += length;
    const bool fits =
        c < 0x10000 ? put(c)
                    : put(0xD800 + ((c - 0x10000) >> 10)) && put(0xDC00 + ((c - 0x10000) & 0x3FF));
    if (!fits) {
      r->_errno = ENAMETOOLONG;
      return false;
    }
  }
  out.units[n] = 0;
  out.path = FS_Path{PATH_UTF16, static_cast<u32>((n + 1) * sizeof(u16)), out.units};
  return true;
}
