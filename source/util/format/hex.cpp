// %a's digits, as glibc prints a double: a normal value as 1.hhh...p±e, a subnormal as
// 0.hhh...p-1022, zero as 0p+0. Without a precision, all 13 fraction digits less the trailing
// zeros; with one, rounded half to even (the default rounding mode), a carry out of the
// fraction going into the leading digit (1.f8 to one digit is 2.0) as glibc leaves it.
#include <string.h>

#include <stdint.h>

#include "util/format/format.h"

namespace format {

size_t hexDigits(double value, int precision, bool upper, char* digits, int* exponent) {
  const char* names = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  unsigned leading = biased != 0 ? 1 : 0;
  *exponent = biased == 0 ? (fraction != 0 ? -1022 : 0) : biased - 1023;
  int count = 13;
  if (precision < 0) {
    while (count > 0 && (fraction & 0xf) == 0) {
      fraction >>= 4;
      --count;
    }
  } else if (precision < 13) {
    const int dropped = 4 * (13 - precision);
    const uint64_t rest = fraction & ((uint64_t{1} << dropped) - 1);
    const uint64_t half = uint64_t{1} << (dropped - 1);
    fraction >>= dropped;
    if (rest > half || (rest == half && (fraction & 1) != 0)) {
      ++fraction;
      if (fraction >> (4 * precision) != 0) {
        fraction &= (uint64_t{1} << (4 * precision)) - 1;
        ++leading;
      }
    }
    count = precision;
  }
  digits[0] = names[leading];
  for (int i = count; i > 0; --i) {
    digits[i] = names[fraction & 0xf];
    fraction >>= 4;
  }
  return static_cast<size_t>(count) + 1;
}

}  // namespace format
