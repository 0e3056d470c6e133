// printf's core (C11 7.21.6.1): each conversion specification is parsed into a Spec, its
// argument fetched at its length, and its text laid out as one Field: the sign or prefix, the
// zeros the precision or the 0 flag add, and the body's pieces, padded to the width.
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <wchar.h>

#include "util/format/format.h"

namespace format {

namespace {

// Filled by parse, read by the print functions. A width of 0 means no padding, while a precision
// of -1 has to stay distinct from 0: "%.0d" of 0 prints no digits, "%d" of 0 prints one.
struct Spec {
  bool left = false;       // -
  bool plus = false;       // +
  bool space = false;      // ' '
  bool alternate = false;  // #
  bool zero = false;       // 0
  int width = 0;
  int precision = -1;  // none
  Length length = Length::kNone;
  char conversion = 0;
};

// Keeps the running count and a sticky failure, so the layout code can write piece after piece
// without checking each one; print looks at failed() between conversions and at the end.
class Writer {
 public:
  explicit Writer(const Sink& sink) : sink_(sink) {}

  void bytes(const char* text, size_t length) {
    if (failed_ || length == 0) return;
    // Counted before the sink is asked, so after a failed put the count covers bytes that may not
    // have gone out; print then returns -1 and ignores it.
    count_ += length;
    if (!sink_.put(sink_.context, text, length)) failed_ = true;
  }

  void repeat(char c, size_t n) {
    char run[32];
    memset(run, c, sizeof run);
    // Writes whole runs while more than one remains, and the call after the loop takes the last 1
    // to 32: 70 goes out as 32, 32 and 6. With n of 0 that last call does nothing.
    for (; n > sizeof run; n -= sizeof run) bytes(run, sizeof run);
    bytes(run, n);
  }

  // For errors found here rather than by the sink; when put fails, errno is left as the sink set
  // it.
  void fail(int error) {
    failed_ = true;
    errno = error;
  }

  size_t count() const { return count_; }
  bool failed() const { return failed_; }

 private:
  const Sink& sink_;
  size_t count_ = 0;
  bool failed_ = false;
};

// A conversion's text: the prefix (sign, 0x), then zeros, then the body's pieces, each some
// text followed by some zeros.
struct Field {
  struct Piece {
    // Borrowed, not copied: the buffers and locals pointed at must live until emit has run.
    const char* text;
    size_t length;
    size_t zeros;
  };
  // Three is the longest prefix, a sign with 0x, as in -0x1p+0. It is no C string; prefixLength
  // gives its extent.
  char prefix[3] = {};
  size_t prefixLength = 0;
  size_t zeros = 0;
  // The longest layout uses four: leading digits, point, fraction and exponent.
  Piece pieces[5] = {};
  int count = 0;

  void addPrefix(char c) { prefix[prefixLength++] = c; }
  void add(const char* text, size_t length, size_t trailingZeros = 0) {
    pieces[count++] = {text, length, trailingZeros};
  }
  size_t length() const {
    size_t n = prefixLength + zeros;
    for (int i = 0; i < count; ++i) n += pieces[i].length + pieces[i].zeros;
    return n;
  }
};

// Lays `field` out to the spec's width: spaces before (or after, with -), or zeros after the
// prefix with the 0 flag when `zeroPads`.
void emit(Writer& out, const Spec& spec, Field& field, bool zeroPads) {
  const size_t length = field.length();
  const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > length
                         ? static_cast<size_t>(spec.width) - length
                         : 0;
  // At most one of the three paddings runs, and - wins over 0. For "%05d" of -42 the length is 3
  // and the pad 2, and the zeros go between sign and digits: -0042.
  if (!spec.left && !(zeroPads && spec.zero)) out.repeat(' ', pad);
  out.bytes(field.prefix, field.prefixLength);
  if (!spec.left && zeroPads && spec.zero) out.repeat('0', pad);
  out.repeat('0', field.zeros);
  for (int i = 0; i < field.count; ++i) {
    out.bytes(field.pieces[i].text, field.pieces[i].length);
    out.repeat('0', field.pieces[i].zeros);
  }
  if (spec.left) out.repeat(' ', pad);
}

// `args` is taken by reference so that the caller's list moves on. Types narrower than int arrive
// promoted, so they are fetched as int and then cut down: 300 under %hhd gives 44.
intmax_t signedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::kChar:
      return static_cast<signed char>(va_arg(args, int));
    case Length::kShort:
      return static_cast<short>(va_arg(args, int));
    case Length::kLong:
      return va_arg(args, long);
    case Length::kLongLong:
      return va_arg(args, long long);
    case Length::kMax:
      return va_arg(args, intmax_t);
    case Length::kSize:
      return static_cast<ssize_t>(va_arg(args, size_t));
    case Length::kPtrdiff:
      return va_arg(args, ptrdiff_t);
    default:
      return va_arg(args, int);
  }
}

// Narrowing matters here too: -1 passed to %hhu prints 255, not the promoted value's 4294967295.
uintmax_t unsignedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::kChar:
      return static_cast<unsigned char>(va_arg(args, unsigned));
    case Length::kShort:
      return static_cast<unsigned short>(va_arg(args, unsigned));
    case Length::kLong:
      return va_arg(args, unsigned long);
    case Length::kLongLong:
      return va_arg(args, unsigned long long);
    case Length::kMax:
      return va_arg(args, uintmax_t);
    case Length::kSize:
      return va_arg(args, size_t);
    case Length::kPtrdiff:
      return static_cast<uintmax_t>(va_arg(args, ptrdiff_t));
    default:
      return va_arg(args, unsigned);
  }
}

// A minus comes before either flag, and + overrides the space. It must run before 0x is added,
// since prefix characters are laid out in the order they are added.
void addSign(Field& field, const Spec& spec, bool negative) {
  if (negative) {
    field.addPrefix('-');
  } else if (spec.plus) {
    field.addPrefix('+');
  } else if (spec.space) {
    field.addPrefix(' ');
  }
}

void printInteger(Writer& out, const Spec& spec, uintmax_t magnitude, bool negative) {
  const char c = spec.conversion;
  const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
  const char* names = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char buffer[24];
  size_t n = 0;
  // Digits are produced lowest first, so the buffer fills from its end and the text is its last n
  // characters. 64 bits in octal need 22 of the 24 places.
  for (uintmax_t v = magnitude; v != 0; v /= base) buffer[sizeof buffer - ++n] = names[v % base];
  if (magnitude == 0 && spec.precision != 0) buffer[sizeof buffer - ++n] = '0';
  Field field;
  addSign(field, spec, negative);
  if (spec.precision > 0 && static_cast<size_t>(spec.precision) > n) {
    field.zeros = static_cast<size_t>(spec.precision) - n;
  }
  // # promises a leading 0 in octal, added only when none is there yet: 8 gives 010, and "%#.3o"
  // of 8 gets the same from its precision. With n of 0, "%#.0o" of 0 still prints 0.
  if (c == 'o' && spec.alternate && field.zeros == 0 &&
      (n == 0 || buffer[sizeof buffer - n] != '0')) {
    field.zeros = 1;
  }
  // %p has its 0x even for a null pointer, whereas %#x leaves it off zero.
  if (c == 'p' || ((c == 'x' || c == 'X') && spec.alternate && magnitude != 0)) {
    field.addPrefix('0');
    field.addPrefix(c == 'X' ? 'X' : 'x');
  }
  field.add(buffer + sizeof buffer - n, n);
  // The 0 flag gives way to a precision.
  emit(out, spec, field, spec.precision < 0);
}

// `minimumDigits` is 2 for %e and 1 for %a, so an exponent of 5 gives e+05 or p+5. Digits come out
// lowest first, are padded with zeros in that order, then copied backwards.
void printExponent(char* text, size_t* length, char letter, int exponent, int minimumDigits) {
  size_t n = 0;
  text[n++] = letter;
  text[n++] = exponent < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  char reversed[8];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count < minimumDigits) reversed[count++] = '0';
  while (count > 0) text[n++] = reversed[--count];
  *length = n;
}

// Drops the trailing zeros of %g's fraction (`digits` from `point` on, then `zeros`); whether
// any fraction is left.
bool trimFraction(const char* digits, size_t point, size_t* length, size_t* zeros) {
  *zeros = 0;
  while (*length > point && digits[*length - 1] == '0') --*length;
  // The loop stops at `point`, so zeros of the whole part survive: 100000 under %g has its point
  // after all six digits and stays as it is.
  return *length > point;
}

void printFloat(Writer& out, const Spec& spec, double value) {
  const char c = spec.conversion;
  const bool upper = c == 'E' || c == 'F' || c == 'G' || c == 'A';
  Field field;
  // signbit rather than a comparison with 0, so that negative zero prints its minus.
  addSign(field, spec, signbit(value) != 0);
  if (!isfinite(value)) {
    field.add(isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
    // Infinity and NaN are never padded with zeros: "%05f" gives two spaces and inf.
    emit(out, spec, field, false);
    return;
  }
  char digits[kMaxDigits];
  char exponentText[16];
  size_t exponentLength = 0;
  int exponent = 0;
  int zeros = 0;
  const bool point = spec.alternate;
  if (c == 'a' || c == 'A') {
    const size_t n = hexDigits(value, spec.precision, upper, digits, &exponent);
    const size_t wanted = spec.precision > 0 ? static_cast<size_t>(spec.precision) : 0;
    // hexDigits stops at 13 fraction digits, and the rest of a longer precision is added as zeros:
    // "%.15a" gets n of 14, so 2 more. With no precision `wanted` is 0 and nothing is added.
    const size_t more = wanted > n - 1 ? wanted - (n - 1) : 0;
    field.addPrefix('0');
    field.addPrefix(upper ? 'X' : 'x');
    field.add(digits, 1);
    if (n > 1 || more > 0 || point) field.add(".", 1);
    field.add(digits + 1, n - 1, more);
    printExponent(exponentText, &exponentLength, upper ? 'P' : 'p', exponent, 1);
    field.add(exponentText, exponentLength);
    emit(out, spec, field, true);
    return;
  }
  // The default of 6 is set after %a has been dealt with, since there a missing precision means as
  // many digits as the value needs.
  int precision = spec.precision < 0 ? 6 : spec.precision;
  bool scientific = c == 'e' || c == 'E';
  const bool general = c == 'g' || c == 'G';
  if (general) {
    // C11 7.21.6.1p8: P significant digits, in %e's style when the exponent X that style
    // gives is below -4 or not below P.
    const int significant = precision == 0 ? 1 : precision;
    // This first call is for the exponent after rounding, which decides the style: 999999.5 rounds
    // to 1.00000e+06 at six digits, so its exponent is 6, not 5, and %g prints 1e+06.
    decimalDigits(value, significant - 1, true, digits, &exponent, &zeros);
    scientific = exponent < -4 || exponent >= significant;
    // Keeps the number of significant digits in the %f style: 1234.5 with six has exponent 3, so 2
    // digits follow the point, giving 1234.50 before trimming.
    precision = scientific ? significant - 1 : significant - 1 - exponent;
  }
  // Starts again from the value, not from the digits above, so %g rounds only once.
  size_t n = decimalDigits(value, precision, scientific, digits, &exponent, &zeros);
  size_t trailing = static_cast<size_t>(zeros);
  // Digits before the point: one for %e, the rest of the exact digits' less the fraction for %f.
  const size_t whole = scientific ? 1 : n - static_cast<size_t>(precision - zeros);
  bool fraction = precision > 0;
  // %g drops trailing zeros unless # asks for them; `n` and `trailing` both shrink here, while
  // `whole` still marks where the point goes.
  if (general && !spec.alternate) fraction = trimFraction(digits, whole, &n, &trailing);
  field.add(digits, whole);
  if (fraction || point) field.add(".", 1);
  field.add(digits + whole, n - whole, trailing);
  if (scientific) {
    printExponent(exponentText, &exponentLength, upper ? 'E' : 'e', exponent, 2);
    field.add(exponentText, exponentLength);
  }
  emit(out, spec, field, true);
}

void printCharacter(Writer& out, const Spec& spec, va_list& args) {
  char c;
  if (spec.length == Length::kLong) {
    // The "C" locale's characters are ASCII's.
    const wint_t wide = va_arg(args, wint_t);
    // Fails before anything of this conversion is written, padding included; print then returns
    // -1.
    if (static_cast<unsigned long>(wide) >= 0x80) return out.fail(EILSEQ);
    c = static_cast<char>(wide);
  } else {
    c = static_cast<char>(va_arg(args, int));
  }
  Field field;
  // The length is given as 1, so a null character is written like any other.
  field.add(&c, 1);
  emit(out, spec, field, false);
}

void printString(Writer& out, const Spec& spec, va_list& args) {
  const size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
  if (spec.length == Length::kLong) {
    const wchar_t* wide = va_arg(args, const wchar_t*);
    // "(null)" is printed whole or not at all: a precision below 6 gives an empty string.
    if (wide == nullptr) wide = limit >= 6 ? L"(null)" : L"";
    size_t n = 0;
    // The limit is tested before the element is read, so an array without a terminator is fine
    // when the precision covers no more than its length. All characters are checked before the
    // first is written.
    for (; n < limit && wide[n] != 0; ++n) {
      if (static_cast<unsigned long>(wide[n]) >= 0x80) return out.fail(EILSEQ);
    }
    const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > n
                           ? static_cast<size_t>(spec.width) - n
                           : 0;
    // Each wide character is narrowed as it goes out, with no narrow buffer a Field could point
    // to, so the padding is done here.
    if (!spec.left) out.repeat(' ', pad);
    for (size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(wide[i]);
      out.bytes(&c, 1);
    }
    if (spec.left) out.repeat(' ', pad);
    return;
  }
  Field field;
  const char* text = va_arg(args, const char*);
  if (text == nullptr) text = limit >= 6 ? "(null)" : "";
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  field.add(text, n);
  emit(out, spec, field, false);
}

// Leaves *p at the first character that is no digit, and gives 0 when there are none: no width for
// "%d", and a precision of 0 for "%.f".
int number(const char** p) {
  long n = 0;
  while (**p >= '0' && **p <= '9') {
    n = n * 10 + (*(*p)++ - '0');
    if (n > INT_MAX) n = INT_MAX;
  }
  return static_cast<int>(n);
}

// Parses the specification after a '%' at `*p`, taking '*' widths and precisions from `args`.
Spec parse(const char** p, va_list& args) {
  Spec spec;
  // Flags come in any order and may repeat. Every leading 0 is taken here, so a width starts with
  // another digit.
  for (;; ++*p) {
    const char f = **p;
    if (f == '-') {
      spec.left = true;
    } else if (f == '+') {
      spec.plus = true;
    } else if (f == ' ') {
      spec.space = true;
    } else if (f == '#') {
      spec.alternate = true;
    } else if (f == '0') {
      spec.zero = true;
    } else {
      break;
    }
  }
  if (**p == '*') {
    ++*p;
    spec.width = va_arg(args, int);
    if (spec.width < 0) {
      spec.left = true;
      // INT_MIN has no positive counterpart in an int, so the largest width stands in for it.
      spec.width = spec.width == INT_MIN ? INT_MAX : -spec.width;
    }
  } else {
    spec.width = number(p);
  }
  if (**p == '.') {
    ++*p;
    if (**p == '*') {
      ++*p;
      spec.precision = va_arg(args, int);
      if (spec.precision < 0) spec.precision = -1;  // as if none were given
    } else {
      spec.precision = number(p);
    }
  }
  switch (**p) {
    case 'h':
      // For hh the first h is stepped over here and the second by the increment both cases share;
      // l and ll work the same way.
      spec.length = (*p)[1] == 'h' ? (++*p, Length::kChar) : Length::kShort;
      ++*p;
      break;
    case 'l':
      spec.length = (*p)[1] == 'l' ? (++*p, Length::kLongLong) : Length::kLong;
      ++*p;
      break;
    case 'q':
      spec.length = Length::kLongLong;
      ++*p;
      break;
    case 'j':
      spec.length = Length::kMax;
      ++*p;
      break;
    case 'z':
      spec.length = Length::kSize;
      ++*p;
      break;
    case 't':
      spec.length = Length::kPtrdiff;
      ++*p;
      break;
    case 'L':
      spec.length = Length::kLongDouble;
      ++*p;
      break;
    default:
      break;
  }
  spec.conversion = **p;
  // A format that ends inside a specification leaves *p on its terminator, so print's loop ends
  // there, having written the unfinished text as it stands: "50%" prints 50%.
  if (**p != '\0') ++*p;
  return spec;
}

double floatArgument(Length length, va_list& args) {
  // The argument must be fetched as the type that was passed, even though it is narrowed at once.
  // Other lengths, l among them, mean double.
  if (length == Length::kLongDouble) return static_cast<double>(va_arg(args, long double));
  return va_arg(args, double);
}

}  // namespace

int print(const Sink& sink, const char* format, va_list arguments) {
  Writer out(sink);
  va_list args;
  // Where va_list is an array type, a parameter of that type is really a pointer and cannot bind
  // to the helpers' va_list&; a local copy can, and the caller's list is left alone.
  va_copy(args, arguments);
  const char* p = format;
  while (*p != '\0' && !out.failed()) {
    const char* plain = p;
    while (*p != '\0' && *p != '%') ++p;
    out.bytes(plain, static_cast<size_t>(p - plain));
    if (*p == '\0') break;
    const char* start = p++;
    Spec spec = parse(&p, args);
    switch (spec.conversion) {
      case 'd':
      case 'i': {
        const intmax_t v = signedArgument(spec.length, args);
        // Negated as unsigned, because the most negative intmax_t has no positive counterpart:
        // -2^63 becomes 2^63.
        printInteger(out, spec, v < 0 ? -static_cast<uintmax_t>(v) : static_cast<uintmax_t>(v),
                     v < 0);
        break;
      }
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        // + and space belong to signed conversions only; cleared here, they cannot reach addSign.
        spec.plus = spec.space = false;
        printInteger(out, spec, unsignedArgument(spec.length, args), false);
        break;
      case 'p':
        spec.plus = spec.space = false;
        printInteger(out, spec, reinterpret_cast<uintptr_t>(va_arg(args, void*)), false);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        printFloat(out, spec, floatArgument(spec.length, args));
        break;
      case 'c':
        printCharacter(out, spec, args);
        break;
      case 's':
        printString(out, spec, args);
        break;
      case 'n':
        // The count so far includes padding; it is stored at the length the specification names,
        // and nothing is printed.
        storeSigned(va_arg(args, void*), spec.length, static_cast<long long>(out.count()));
        break;
      case '%':
        // Flags, width and precision have been parsed but play no part: "%5%" prints a single %.
        out.bytes("%", 1);
        break;
      default:
        // Not a conversion C knows: the specification stays as it was written.
        out.bytes(start, static_cast<size_t>(p - start));
        break;
    }
  }
  va_end(args);
  if (out.failed()) return -1;
  // Checked only once all output has gone to the sink, so this -1 does not mean that nothing was
  // written.
  if (out.count() > INT_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int>(out.count());
}

}  // namespace format
