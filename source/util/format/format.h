// The C library's formatted input and output (C11 7.21.6.1 and 7.21.6.2), as the console's C
// library has them, for the console build, whose newlib was built without C99's formats (no
// %zu, %jd, %hhd, %a...). Apart from where the output or input goes, nothing here knows the
// target: the host's tests hold it against the host C library.
//
// Floating-point conversions are exact: %e, %f and %g round the value's exact binary expansion
// half to even (decimal.cpp), and %a its hexadecimal digits, as glibc prints them. long double
// is double on the console; %L takes one and converts it.
#pragma once

#include <stdarg.h>
#include <stddef.h>

namespace format {

// Where output goes. `put` returns false when the destination failed, which ends the call.
struct Sink {
  bool (*put)(void* context, const char* bytes, size_t length);
  void* context;
};

// printf's core: the characters written, or -1 (errno set) when the sink failed, a wide
// character has no byte form, or the count passes INT_MAX.
int print(const Sink& sink, const char* format, va_list args);

// Where input comes from: `get` gives the next byte (0-255) or -1 at the end; `unget` gives one
// back, to be read again.
struct Source {
  int (*get)(void* context);
  void (*unget)(void* context, int c);
  void* context;
};

// scanf's core: the items assigned, or -1 (EOF) when the input ended before the first
// conversion.
int scan(const Source& source, const char* format, va_list args);

// --- What the two share (decimal.cpp, hex.cpp, scan.cpp) --------------------------------------

// A conversion's length modifier: none, hh, h, l, ll, j, z, t, L.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff, kLongDouble };

// Stores `v` through `to`, an integer of the type `length` names (int for none): a count for
// %n, a number for scanf's %d, %u, %x...
void storeSigned(void* to, Length length, long long v);

// The decimal digits of |value| rounded to `precision` digits after the point (%f), or to
// `precision` + 1 significant digits (%e, `scientific`), into `digits`, which has room for
// kMaxDigits; no point and no exponent. The count of digits is returned, and for %e the decimal
// exponent of the first in `exponent`; `zeros` more zeros follow them, past the value's exact
// expansion. `value` is finite.
constexpr size_t kMaxDigits = 1500;
size_t decimalDigits(double value, int precision, bool scientific, char* digits, int* exponent,
                     int* zeros);

// %a's digits of |value| (finite): the leading digit, then up to `precision` hexadecimal
// digits (all that are needed, trailing zeros dropped, when `precision` is negative), into
// `digits`; the count is returned (a precision past a double's 13 leaves the rest, zeros, to
// the caller), and the binary exponent in `exponent`.
size_t hexDigits(double value, int precision, bool upper, char* digits, int* exponent);

}  // namespace format
