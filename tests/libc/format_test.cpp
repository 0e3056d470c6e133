// The console build's printf and scanf core (source/util/format), held against the host C
// library's own: the same format and arguments must give the same text, or the same values
// and count.
#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "util/format/format.h"

namespace {

// Sink for format::print: `context` is the std::string that gathers the output. The bytes are
// taken by length, so a null character printed by %c would be kept rather than end the text.
bool append(void* context, const char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

// What the core prints, and its count, as "text|count".
std::string ours(const char* format, ...) {
  // Output gathers here as the core produces it, so after a failed call the text still holds what
  // was sent before the failure, next to a count of -1.
  std::string text;
  va_list args;
  va_start(args, format);
  const int n = format::print(format::Sink{append, &text}, format, args);
  va_end(args);
  return text + "|" + std::to_string(n);
}

std::string host(const char* format, ...) {
  // Must hold the longest text compared below, about 2300 characters in HugePrecisionsAndWidths.
  // vsnprintf would cut a longer one short yet still return its full length.
  char text[4096];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return std::string(text) + "|" + std::to_string(n);
}

// The arguments are expanded twice, once for each library, so they must have no side effects.
#define EXPECT_AS_HOST(...) EXPECT_EQ(ours(__VA_ARGS__), host(__VA_ARGS__)) << #__VA_ARGS__

TEST(Print, IntegersAtEveryLength) {
  // The values passed for the short lengths don't fit them, so the core has to narrow: 300 as %hhd
  // prints 44 (300 - 256), and 70000 as %hd prints 4464 (70000 - 65536).
  EXPECT_AS_HOST("[%zu][%zd][%jd][%ju][%td][%hhd][%hhu][%hd][%hu][%lld][%llu][%ld][%lu]",
                 size_t{30000}, static_cast<ssize_t>(-5), intmax_t{-44}, UINTMAX_MAX, ptrdiff_t{-2},
                 300, 300, 70000, 70000, LLONG_MIN, ULLONG_MAX, LONG_MIN, ULONG_MAX);
  EXPECT_AS_HOST("[%d][%i][%o][%x][%X][%u][%c][%%]", INT_MIN, -1, 8u, 0xbeefu, 0xbeefu, 4000000000u,
                 'q');
}

TEST(Print, FlagsWidthsAndPrecisions) {
  const char* formats[] = {"[%5d]",   "[%-5d]",  "[%05d]",  "[%+d]",   "[% d]",
                           "[%.3d]",  "[%8.3d]", "[%-08d]", "[%.0d]",  "[%#o]",
                           "[%#.0o]", "[%#x]",   "[%#X]",   "[%#08x]", "[%+.0d]",
                           "[% 05d]", "[%*d]",   "[%-*d]",  "[%.*d]",  "[%08.3d]"};
  for (const char* f : formats) {
    for (int v : {0, 7, -7, 123456}) {
      if (strstr(f, "*") != nullptr) {
        // A star takes an int argument of its own ahead of the value.
        EXPECT_EQ(ours(f, 6, v), host(f, 6, v)) << f << " " << v;
        // A negative width means left-justified in 6 columns; a negative precision counts as none
        // given.
        EXPECT_EQ(ours(f, -6, v), host(f, -6, v)) << f << " " << v;
      } else {
        EXPECT_EQ(ours(f, v), host(f, v)) << f << " " << v;
      }
    }
  }
}

TEST(Print, StringsCharactersAndCounts) {
  EXPECT_AS_HOST("[%s][%10s][%-10s][%.2s][%10.2s][%c][%5c][%-3c|]", "text", "text", "text", "text",
                 "text", 'x', 'y', 'z');
  // Standard C does not define %s with a null pointer, so the host library's choice is the
  // expected text, with and without a precision.
  EXPECT_AS_HOST("[%s][%.3s][%ls][%lc][%5ls]", static_cast<char*>(nullptr),
                 static_cast<char*>(nullptr), L"wide", static_cast<wint_t>(L'w'), L"ab");
  int counts[2];
  signed char small;
  long long large;
  size_t size;
  // %n prints nothing and stores the characters written so far: 2 after "ab", then 4 at each
  // length after "cd".
  EXPECT_EQ(ours("ab%ncd%hhn%lln%zn%n", &counts[0], &small, &large, &size, &counts[1]), "abcd|4");
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(small, 4);
  EXPECT_EQ(large, 4);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(counts[1], 4);
  // A wide character the "C" locale cannot write fails the call.
  EXPECT_EQ(ours("[%lc]", static_cast<wint_t>(0x263a)), "[|-1");
}

TEST(Print, FloatingPointSpecialCases) {
  // Several values sit on an edge: 0.5 and 2.5 are ties that %.0f rounds to the even 0 and 2, 1e-4
  // and 5e-5 lie on either side of %g's switch to an exponent, and 999999.5 gains a digit when %g
  // rounds it.
  const double values[] = {0.0,    -0.0,    1.0,      0.5,      2.5,       -2.5,    1e-300,
                           1e300,  DBL_MAX, DBL_MIN,  4.9e-324, 0.1,       123.456, 1e15,
                           9.9995, 0.00001, 999999.5, INFINITY, -INFINITY, NAN,     -NAN,
                           5e-5,   1e-4,    99999.95, 0.95,     1.0 / 3};
  const char* formats[] = {"[%f]",     "[%.0f]",    "[%.1f]",    "[%#.0f]", "[%e]",  "[%.0e]",
                           "[%E]",     "[%g]",      "[%.0g]",    "[%#g]",   "[%G]",  "[%.10g]",
                           "[%a]",     "[%A]",      "[%.0a]",    "[%.2a]",  "[%#a]", "[%.20a]",
                           "[%12.3f]", "[%-12.3e]", "[%012.3f]", "[%+g]",   "[% e]", "[%020a]",
                           "[%F]",     "[%.17g]",   "[%.30e]",   "[%.40f]", "[%Lf]", "[%.3Le]"};
  for (const char* f : formats) {
    for (double v : values) {
      // glibc drops the zeros %#g keeps when rounding adds a digit (999999.5 as "1.e+06"); C11
      // and the console's C library keep them.
      if (strcmp(f, "[%#g]") == 0 && v == 999999.5) {
        EXPECT_EQ(ours(f, v), "[1.00000e+06]|13");
        continue;
      }
      // An L conversion reads a long double from the argument list, so passing the plain double
      // would be undefined.
      if (strchr(f, 'L') != nullptr) {
        EXPECT_EQ(ours(f, static_cast<long double>(v)), host(f, static_cast<long double>(v)))
            << f << " " << v;
      } else {
        EXPECT_EQ(ours(f, v), host(f, v)) << f << " " << v;
      }
    }
  }
}

// Exact rounding: random doubles of every magnitude, at many precisions (a fixed seed, so a
// failure repeats).
TEST(Print, RandomDoublesRoundAsTheHostDoes) {
  std::mt19937_64 random(29);
  char format[16];
  for (int i = 0; i < 20000; ++i) {
    // Random bits taken as a double spread the exponents evenly, where a random number from a
    // range would cluster near its top. Infinities and NaNs that turn up are skipped.
    uint64_t bits = random();
    double v;
    memcpy(&v, &bits, sizeof v);
    if (!isfinite(v)) continue;
    // 0 to 24 digits: beyond the 17 that identify a double, the digits come right only from its
    // exact binary value.
    const int precision = static_cast<int>(random() % 25);
    const char conversion = "efga"[random() % 4];
    snprintf(format, sizeof format, "%%.%d%c", precision, conversion);
    ASSERT_EQ(ours(format, v), host(format, v)) << format << " of bits " << std::hex << bits;
  }
  // Halfway cases, where rounding to even shows.
  for (int k = 0; k < 2000; ++k) {
    // These values are exact in binary. With k = 0, v is 0.0078125, and %.3e has to drop a 5 that
    // is exactly halfway, giving 7.812e-03.
    const double v = (k + 0.5) / 64;
    ASSERT_EQ(ours("%.0f %.1f %.3e %.2g", v, v, v, v), host("%.0f %.1f %.3e %.2g", v, v, v, v));
  }
}

TEST(Print, HugePrecisionsAndWidths) {
  // The smallest double has 1074 decimal places, so all its digits are printed and then zeros.
  EXPECT_AS_HOST("%.1100f", 4.9e-324);
  EXPECT_AS_HOST("%.800e", DBL_MAX);
  EXPECT_AS_HOST("%f", DBL_MAX);
  EXPECT_AS_HOST("%.300a|%2000d", 1.5, 5);
}

TEST(Print, UnknownConversionStaysAsWritten) {
  // The unknown conversion must not use up an argument: the 3 still belongs to %d.
  EXPECT_EQ(ours("[%5y][%d]", 3), "[%5y][3]|8");
}

// --- scanf ------------------------------------------------------------------------------------

int fromString(void* context) {
  // The end gives -1 without moving, so reading again gives -1 again. The cast keeps bytes from
  // 0x80 up from turning negative and passing for the end.
  auto** p = static_cast<const char**>(context);
  return **p == '\0' ? -1 : static_cast<unsigned char>(*(*p)++);
}

void backToString(void* context, int) {
  // Valid only after a read that moved the pointer; the end of input does not move it.
  --*static_cast<const char**>(context);
}

int scanFrom(const char** input, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = format::scan(format::Source{fromString, backToString, input}, format, args);
  va_end(args);
  return n;
}

// Both cores read `input` with `format` into fresh records; their counts and records must be
// the same.
template <typename Record, typename... Fields>
void expectScanAsHost(const char* input, const char* format, Fields Record::*... fields) {
  Record mine{}, theirs{};
  // A copy, because scanFrom moves the pointer it is given and sscanf needs the input from its
  // start.
  const char* rest = input;
  const int a = scanFrom(&rest, format, &(mine.*fields)...);
  const int b = sscanf(input, format, &(theirs.*fields)...);
  EXPECT_EQ(a, b) << format << " on \"" << input << "\"";
  // Comparing bytes lets a NaN equal itself and tells -0 from 0. Both records start zeroed, so a
  // field written by one side only shows up too.
  EXPECT_EQ(memcmp(&mine, &theirs, sizeof mine), 0) << format << " on \"" << input << "\"";
}

// A store of the wrong width shows in the comparison: an int written through `hh` would also
// change the bytes after it.
struct Integers {
  size_t z;
  signed char hh;
  intmax_t j;
  ptrdiff_t t;
  short h;
  long long ll;
  unsigned u;
  int i;
  int n;
};

struct Floats {
  float f;
  double d;
  long double ld;
  double a;
};

struct Texts {
  // %s and %[ add a terminating null, which needs room here; %3c adds none.
  char s[16];
  char set[16];
  char c[4];
  int n;
};

TEST(Scan, IntegersAtEveryLength) {
  expectScanAsHost<Integers>("30000 -44 -5 -2 70000 -9000000000 0x1f 0755 ",
                             "%zu %hhd %jd %td %hd %lld %x %i%n", &Integers::z, &Integers::hh,
                             &Integers::j, &Integers::t, &Integers::h, &Integers::ll, &Integers::u,
                             &Integers::i, &Integers::n);
  // Widths split the digits: 123, then 45, then %*d drops 678. The count is 2 and %n stores 8.
  expectScanAsHost<Integers>("12345678", "%3d%2hhd%*d%n", &Integers::i, &Integers::hh,
                             &Integers::n);
  expectScanAsHost<Integers>("0x 12", "%i %d", &Integers::i, &Integers::n);
  expectScanAsHost<Integers>("-0X1A +7", "%x%u", &Integers::u, &Integers::i);
  // Text that doesn't match gives a count of 0, while input that ends before the first conversion,
  // as in the next two lines, gives -1.
  expectScanAsHost<Integers>("abc", "%d", &Integers::i);
  expectScanAsHost<Integers>("   ", "%d", &Integers::i);
  expectScanAsHost<Integers>("", "%d", &Integers::i);
  expectScanAsHost<Integers>("5 x", "%d %d", &Integers::i, &Integers::n);
  expectScanAsHost<Integers>("7%8", "%d%%%d", &Integers::i, &Integers::n);
}

TEST(Scan, FloatsHexadecimalInfinityAndNaN) {
  expectScanAsHost<Floats>("1.5 -2e3 0x1.8p+1 3.25", "%f %lf %Lf %la", &Floats::f, &Floats::d,
                           &Floats::ld, &Floats::a);
  expectScanAsHost<Floats>("inf -INFINITY nan 0X1P-3", "%f %lg %Le %lA", &Floats::f, &Floats::d,
                           &Floats::ld, &Floats::a);
  // The width counts the point as well: 1234, then 5.6.
  expectScanAsHost<Floats>("12345.678", "%4f%3lf", &Floats::f, &Floats::d);
  expectScanAsHost<Floats>("1e+x 0x1p", "%lf %*s %la", &Floats::d, &Floats::a);
  expectScanAsHost<Floats>(".5e-1x", "%lf", &Floats::d);
}

TEST(Scan, TextsSetsAndCharacters) {
  expectScanAsHost<Texts>("  hello world", "%s %3c%n", &Texts::s, &Texts::c, &Texts::n);
  // A bracket right after the opening one is a member of the set, so the first set takes "abc]"
  // and the second "def-".
  expectScanAsHost<Texts>("abc]def-123", "%[]a-c]%[^0-9]%n", &Texts::s, &Texts::set, &Texts::n);
  expectScanAsHost<Texts>("key=value", "%5[^=]=%s", &Texts::set, &Texts::s);
  expectScanAsHost<Texts>("ab", "%3c", &Texts::c);
}

// Whatever the call did not take stays in the input for the next; an exponent without digits
// goes back whole (glibc, which can give back one character, keeps the 'e'; the console's C
// library gives it back).
TEST(Scan, LeavesTheRestUnread) {
  const char* input = "42abc";
  int v = 0;
  EXPECT_EQ(scanFrom(&input, "%d", &v), 1);
  EXPECT_EQ(v, 42);
  EXPECT_STREQ(input, "abc");
  input = "100ergs";
  float f = 0;
  // Only the 'r' shows that the 'e' begins no exponent, so two characters go back; backToString
  // can do that because it just moves the pointer.
  EXPECT_EQ(scanFrom(&input, "%f%n", &f, &v), 1);
  EXPECT_EQ(f, 100);
  EXPECT_EQ(v, 3);
  EXPECT_STREQ(input, "ergs");
}

}  // namespace
