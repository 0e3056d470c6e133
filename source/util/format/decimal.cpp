// Exact decimal digits of a double, for %e, %f and %g.
//
// A finite double is m * 2^e2 with integers m < 2^53 and -1074 <= e2 <= 971. Its digits to a
// precision are the integer R = round(m * 2^e2 * 10^e10) for the right e10 (the precision for
// %f; the precision less the decimal exponent for %e), rounded half to even as glibc does in
// the default rounding mode. R is computed with big integers and no floating point:
//
//   B = m * 2^max(e2, 0) * 10^max(e10, 0) * 2
//   B = floor(B / (2^max(-e2, 0) * 10^max(-e10, 0))), sticky if any division left a remainder
//   R = B / 2, rounded up when B was odd (at least half) and either sticky (more than half) or
//       R itself is odd (exactly half, to even).
//
// The divisions are by powers of two and by 10^9 at most, each exact on a big integer; floors
// of successive divisions are the floor of the whole one. Digits past a double's exact
// expansion are zeros: %f needs at most 1074 after the point, %e at most 767 significant, so
// precisions beyond are padded, which bounds the big integers (kWords).
#include <string.h>

#include <math.h>
#include <stdint.h>

#include "util/format/format.h"

namespace format {

namespace {

constexpr int kMaxFixed = 1074;      // fractional digits of the smallest subnormal
constexpr int kMaxScientific = 780;  // beyond the 767 significant digits any double has
constexpr int kWords = 150;          // 4800 bits: 2^1025 * 10^1074 fits
constexpr uint32_t kBillion = 1000000000;

struct Big {
  uint32_t word[kWords];  // least significant first
  int used;

  explicit Big(uint64_t value) : word{}, used(0) {
    while (value != 0) {
      word[used++] = static_cast<uint32_t>(value);
      value >>= 32;
    }
  }

  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      carry += uint64_t{word[i]} * factor;
      word[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) word[used++] = static_cast<uint32_t>(carry);
  }

  // Divides in place; the remainder is returned.
  uint32_t divide(uint32_t divisor) {
    uint64_t rest = 0;
    for (int i = used - 1; i >= 0; --i) {
      rest = rest << 32 | word[i];
      word[i] = static_cast<uint32_t>(rest / divisor);
      rest %= divisor;
    }
    while (used > 0 && word[used - 1] == 0) --used;
    return static_cast<uint32_t>(rest);
  }

  void shiftLeft(int bits) {
    const int words = bits / 32;
    const int rest = bits % 32;
    word[used + words] = 0;
    for (int i = used - 1; i >= 0; --i) {
      const uint64_t v = uint64_t{word[i]} << rest;
      word[i + words + 1] |= static_cast<uint32_t>(v >> 32);
      word[i + words] = static_cast<uint32_t>(v);
    }
    for (int i = 0; i < words; ++i) word[i] = 0;
    used += words + 1;
    while (used > 0 && word[used - 1] == 0) --used;
  }

  // Shifts right; whether any bit that was shifted out was set.
  bool shiftRight(int bits) {
    bool lost = false;
    const int words = bits / 32;
    const int rest = bits % 32;
    for (int i = 0; i < words && i < used; ++i) lost |= word[i] != 0;
    if (words >= used) {
      used = 0;
      return lost;
    }
    lost |= rest != 0 && (word[words] & ((uint32_t{1} << rest) - 1)) != 0;
    for (int i = 0; i + words < used; ++i) {
      uint64_t v = word[i + words] >> rest;
      if (rest != 0 && i + words + 1 < used) v |= uint64_t{word[i + words + 1]} << (32 - rest);
      word[i] = static_cast<uint32_t>(v);
    }
    used -= words;
    while (used > 0 && word[used - 1] == 0) --used;
    return lost;
  }

  void scaleByTen(int power) {
    for (; power >= 9; power -= 9) multiply(kBillion);
    uint32_t rest = 1;
    while (power-- > 0) rest *= 10;
    multiply(rest);
  }

  // Divides by 10^power; whether anything remained.
  bool divideByTen(int power) {
    bool lost = false;
    for (; power >= 9; power -= 9) lost |= divide(kBillion) != 0;
    uint32_t rest = 1;
    while (power-- > 0) rest *= 10;
    return (rest != 1 && divide(rest) != 0) || lost;
  }

  // The decimal digits, most significant first ("0" for zero); the number is used up.
  size_t toDigits(char* out) {
    size_t n = 0;
    do {
      uint32_t chunk = divide(kBillion);
      // Nine digits a chunk, but the most significant chunk's leading zeros.
      for (int i = 0; i < 9 && (used > 0 || chunk != 0 || i == 0); ++i) {
        out[n++] = static_cast<char>('0' + chunk % 10);
        chunk /= 10;
      }
    } while (used > 0);
    for (size_t i = 0; i < n / 2; ++i) {
      const char c = out[i];
      out[i] = out[n - 1 - i];
      out[n - 1 - i] = c;
    }
    return n;
  }
};

// round(|value| * 10^e10), half to even, as digits.
size_t scaledDigits(double value, int e10, char* out) {
  int e2;
  const double fraction = frexp(fabs(value), &e2);
  const auto m = static_cast<uint64_t>(ldexp(fraction, 53));  // exact: 53 bits
  e2 -= 53;
  Big b(m);
  if (e2 > 0) b.shiftLeft(e2);
  if (e10 > 0) b.scaleByTen(e10);
  b.shiftLeft(1);
  bool sticky = false;
  if (e2 < 0) sticky |= b.shiftRight(-e2);
  if (e10 < 0) sticky |= b.divideByTen(-e10);
  const bool half = b.used > 0 && (b.word[0] & 1) != 0;
  b.shiftRight(1);
  if (half && (sticky || (b.used > 0 && (b.word[0] & 1) != 0))) {
    int i = 0;  // one more, the carry running up the words
    while (i < b.used && ++b.word[i] == 0) ++i;
    if (i == b.used) b.word[b.used++] = 1;
  }
  return b.toDigits(out);
}

}  // namespace

size_t decimalDigits(double value, int precision, bool scientific, char* digits, int* exponent,
                     int* zeros) {
  if (!scientific) {
    const int exact = precision < kMaxFixed ? precision : kMaxFixed;
    size_t n = scaledDigits(value, exact, digits);
    // At least one digit before the point.
    if (n < static_cast<size_t>(exact) + 1) {
      const size_t missing = static_cast<size_t>(exact) + 1 - n;
      memmove(digits + missing, digits, n);
      memset(digits, '0', missing);
      n += missing;
    }
    *zeros = precision - exact;
    return n;
  }
  const int exact = precision < kMaxScientific ? precision : kMaxScientific;
  const size_t wanted = static_cast<size_t>(exact) + 1;
  *zeros = precision - exact;
  if (value == 0) {
    memset(digits, '0', wanted);
    *exponent = 0;
    return wanted;
  }
  int e2;
  frexp(value, &e2);
  int e10 = static_cast<int>(floor((e2 - 1) * 0.30102999566398120));
  // The estimate may be one off either way; a result of the wrong length says which.
  for (;;) {
    const size_t n = scaledDigits(value, exact - e10, digits);
    if (n == wanted) break;
    e10 += n > wanted ? 1 : -1;
  }
  *exponent = e10;
  return wanted;
}

}  // namespace format
