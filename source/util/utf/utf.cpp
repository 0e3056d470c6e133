/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. toUtf16 has decodeUtf8 check
 * each sequence and splits values above 0xFFFF into a surrogate pair; toUtf8 joins the pairs
 * itself and picks the byte count from the value. No state is kept between calls.
 */
#include "util/utf/utf.h"

namespace utf {

namespace {

constexpr u32 kReplacement = 0xFFFD;

// One UTF-8 character at `p`: its value, and in `length` how many bytes it took (a malformed
// one takes one byte and stands for U+FFFD).
u32 decodeUtf8(const unsigned char* p, int& length) {
  const unsigned lead = *p;
  length = lead < 0x80           ? 1
           : (lead >> 5) == 0x6  ? 2
           : (lead >> 4) == 0xE  ? 3
           : (lead >> 3) == 0x1E ? 4
                                 : 0;
  // The smallest value each length may carry, indexed by length, so overlong forms fail: C0 80
  // decodes to 0, below 0x80.
  static constexpr u32 kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = length != 0;
  u32 c = length <= 1 ? lead : lead & (0xFFu >> (length + 1));
  for (int k = 1; valid && k < length; ++k) {
    // A NUL is no continuation byte, so a sequence cut short by the end of the text stops here.
    valid = (p[k] & 0xC0) == 0x80;
    c = (c << 6) | (p[k] & 0x3F);
  }
  if (!valid || c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
    length = 1;
    return kReplacement;
  }
  return c;
}

}  // namespace

size_t toUtf16(u16* out, size_t room, const char* in) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  size_t n = 0;
  while (*p != 0) {
    int length = 0;
    const u32 c = decodeUtf8(p, length);
    const size_t need = c < 0x10000 ? 1 : 2;
    if (n + need > room) break;
    if (need == 1) {
      out[n++] = static_cast<u16>(c);
    } else {
      // For U+1F600 the remainder is 0xF600: its upper bits give 0xD83D, its low ten bits 0xDE00.
      out[n++] = static_cast<u16>(0xD800 + ((c - 0x10000) >> 10));
      out[n++] = static_cast<u16>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    p += length;
  }
  return n;
}

size_t toUtf8(char* out, size_t room, const u16* in, size_t units) {
  size_t n = 0;
  for (size_t i = 0; i < units; ++i) {
    u32 c = in[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    const size_t need = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // The extra one reserves the byte for the closing NUL.
    if (n + need + 1 > room) break;
    if (need == 1) {
      out[n++] = static_cast<char>(c);
      continue;
    }
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out[n++] = static_cast<char>(kLead[need] | (c >> (6 * (need - 1))));
    for (size_t k = need - 1; k > 0; --k)
      out[n++] = static_cast<char>(0x80 | ((c >> (6 * (k - 1))) & 0x3F));
  }
  out[n] = 0;
  return n;
}

}  // namespace utf
