// scanf's core (C11 7.21.6.2). Input is read through a few bytes of look-ahead, given back to
// the source at the end, so a stream keeps whatever the call did not take. A number is
// collected as the longest prefix of its grammar the input holds (within the width), then
// converted by strtoll, strtoull or strtod. As both C libraries do, an exponent without digits
// goes back to the input ("100ergs" is 100 for %f, "ergs" left); any other collected text the
// conversion does not take whole is a matching failure.
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <wchar.h>

#include "util/format/format.h"

namespace format {

namespace {

constexpr int kEnd = -1;

class Input {
 public:
  explicit Input(const Source& source) : source_(source) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    while (ahead_ > 0) {
      const int c = pending_[--ahead_];
      if (c != kEnd) source_.unget(source_.context, c);
    }
  }

  int peek() {
    if (ahead_ == 0) pending_[ahead_++] = source_.get(source_.context);
    return pending_[ahead_ - 1];
  }

  int next() {
    const int c = peek();
    if (c != kEnd) {
      --ahead_;
      ++consumed_;
    }
    return c;
  }

  // Gives back `c`, the last character taken, to be read again.
  void putBack(int c) {
    if (ahead_ > 0 && pending_[ahead_ - 1] == kEnd) --ahead_;  // the end comes again anyway
    pending_[ahead_++] = c;
    --consumed_;
  }

  // Skips white space; false at the end of the input.
  bool skipSpace() {
    while (peek() != kEnd && isspace(peek())) next();
    return peek() != kEnd;
  }

  size_t consumed() const { return consumed_; }

 private:
  const Source& source_;
  int pending_[4];  // the next characters, the last first
  int ahead_ = 0;
  size_t consumed_ = 0;
};

// The characters of one number, within the conversion's width.
class Collected {
 public:
  Collected(Input& in, int width) : in_(in), left_(width > 0 ? width : INT32_MAX) {}

  int peek() { return left_ > 0 && length_ < sizeof text_ - 1 ? in_.peek() : kEnd; }

  // Takes the next character when `accept` says so.
  template <typename Accept>
  bool take(Accept accept) {
    const int c = peek();
    if (c == kEnd || !accept(c)) return false;
    text_[length_++] = static_cast<char>(in_.next());
    text_[length_] = '\0';
    --left_;
    return true;
  }

  bool take(const char* oneOf) {
    return take([oneOf](int c) { return strchr(oneOf, c) != nullptr && c != '\0'; });
  }

  // Takes `word` (in any case) as far as the input has it; whether all of it was there.
  bool takeWord(const char* word) {
    for (; *word != '\0'; ++word) {
      if (!take([word](int c) { return tolower(c) == *word; })) return false;
    }
    return true;
  }

  size_t takeDigits(int base) {
    size_t n = 0;
    while (take([base](int c) { return digitValue(c) < base; })) ++n;
    return n;
  }

  static int digitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
  }

  // Gives the last characters back, down to `length`.
  void giveBack(size_t length) {
    while (length_ > length) {
      in_.putBack(static_cast<unsigned char>(text_[--length_]));
      text_[length_] = '\0';
      ++left_;
    }
  }

  const char* text() const { return text_; }
  size_t length() const { return length_; }

 private:
  Input& in_;
  int left_;
  char text_[512] = {};
  size_t length_ = 0;
};

// An integer of `base` (0: as its prefix says); false when the input holds none.
bool collectInteger(Collected& c, int* base) {
  c.take("+-");
  bool digits = false;
  if ((*base == 0 || *base == 16) && c.take("0")) {
    digits = true;
    if (c.take("xX")) {
      *base = 16;
    } else if (*base == 0) {
      *base = 8;
    }
  }
  if (*base == 0) *base = 10;
  return c.takeDigits(*base) > 0 || digits;
}

// A floating-point number as strtod reads it: decimal, hexadecimal, infinity or NaN.
bool collectFloat(Collected& c) {
  c.take("+-");
  const int first = c.peek();
  if (first == 'i' || first == 'I') {
    if (!c.takeWord("inf")) return false;
    if (c.peek() == 'i' || c.peek() == 'I') return c.takeWord("inity");
    return true;
  }
  if (first == 'n' || first == 'N') {
    if (!c.takeWord("nan")) return false;
    if (c.take("(")) {
      while (c.take([](int ch) { return isalnum(ch) || ch == '_'; })) {
      }
      return c.take(")");
    }
    return true;
  }
  int base = 10;
  size_t digits = 0;
  if (c.take("0")) {
    digits = 1;
    if (c.take("xX")) {
      base = 16;
      digits = 0;
    }
  }
  digits += c.takeDigits(base);
  if (c.take(".")) digits += c.takeDigits(base);
  if (digits == 0) return false;
  const size_t mantissa = c.length();
  if (c.take(base == 16 ? "pP" : "eE")) {
    c.take("+-");
    if (c.takeDigits(10) == 0) c.giveBack(mantissa);
  }
  return true;
}

// The unsigned conversions store through the same types' unsigned kin; the bits are the same.
void storeUnsigned(void* to, Length length, unsigned long long v) {
  storeSigned(to, length, static_cast<long long>(v));
}

struct Set {
  bool has[256];
};

// A scanset's characters, from after its '['; the format after its ']' is returned.
const char* parseSet(const char* p, Set* set) {
  const bool negated = *p == '^';
  if (negated) ++p;
  bool in[256] = {};
  // A ']' first is one of the set.
  if (*p == ']') in[static_cast<unsigned char>(*p++)] = true;
  while (*p != '\0' && *p != ']') {
    const auto from = static_cast<unsigned char>(*p);
    if (p[1] == '-' && p[2] != ']' && p[2] != '\0' && static_cast<unsigned char>(p[2]) >= from) {
      for (unsigned c = from; c <= static_cast<unsigned char>(p[2]); ++c) in[c] = true;
      p += 3;
    } else {
      in[from] = true;
      ++p;
    }
  }
  for (int c = 0; c < 256; ++c) set->has[c] = in[c] != negated;
  return *p == ']' ? p + 1 : p;
}

// Stores one character of %c, %s or %[, into a char or (%lc, %ls, %l[) a wchar_t array.
void storeCharacter(void* to, bool wide, size_t index, int c) {
  if (wide) {
    static_cast<wchar_t*>(to)[index] = static_cast<wchar_t>(c);
  } else {
    static_cast<char*>(to)[index] = static_cast<char>(c);
  }
}

}  // namespace

void storeSigned(void* to, Length length, long long v) {
  switch (length) {
    case Length::kChar:
      *static_cast<signed char*>(to) = static_cast<signed char>(v);
      break;
    case Length::kShort:
      *static_cast<short*>(to) = static_cast<short>(v);
      break;
    case Length::kLong:
      *static_cast<long*>(to) = static_cast<long>(v);
      break;
    case Length::kLongLong:
      *static_cast<long long*>(to) = v;
      break;
    case Length::kMax:
      *static_cast<intmax_t*>(to) = v;
      break;
    case Length::kSize:
      *static_cast<ssize_t*>(to) = static_cast<ssize_t>(v);
      break;
    case Length::kPtrdiff:
      *static_cast<ptrdiff_t*>(to) = static_cast<ptrdiff_t>(v);
      break;
    default:
      *static_cast<int*>(to) = static_cast<int>(v);
      break;
  }
}

int scan(const Source& source, const char* format, va_list arguments) {
  Input in(source);
  va_list args;
  va_copy(args, arguments);
  int assigned = 0;
  bool converted = false;  // a conversion has completed
  bool inputFailure = false;
  const char* p = format;
  while (*p != '\0') {
    if (isspace(static_cast<unsigned char>(*p))) {
      in.skipSpace();
      ++p;
      continue;
    }
    if (*p != '%' || p[1] == '%') {
      if (*p == '%') {
        in.skipSpace();
        ++p;
      }
      const int c = in.peek();
      if (c == kEnd) {
        inputFailure = true;
        break;
      }
      if (c != static_cast<unsigned char>(*p)) break;
      in.next();
      ++p;
      continue;
    }
    ++p;
    const bool suppress = *p == '*';
    if (suppress) ++p;
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    Length length = Length::kNone;
    switch (*p) {
      case 'h':
        length = p[1] == 'h' ? (++p, Length::kChar) : Length::kShort;
        ++p;
        break;
      case 'l':
        length = p[1] == 'l' ? (++p, Length::kLongLong) : Length::kLong;
        ++p;
        break;
      case 'q':
        length = Length::kLongLong;
        ++p;
        break;
      case 'j':
        length = Length::kMax;
        ++p;
        break;
      case 'z':
        length = Length::kSize;
        ++p;
        break;
      case 't':
        length = Length::kPtrdiff;
        ++p;
        break;
      case 'L':
        length = Length::kLongDouble;
        ++p;
        break;
      default:
        break;
    }
    const char conversion = *p++;
    if (conversion == 'n') {
      if (!suppress)
        storeSigned(va_arg(args, void*), length, static_cast<long long>(in.consumed()));
      continue;
    }
    if (conversion != 'c' && conversion != '[' && !in.skipSpace()) {
      inputFailure = true;
      break;
    }
    void* to = suppress ? nullptr : va_arg(args, void*);
    bool matched = true;
    switch (conversion) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'p': {
        int base = conversion == 'd' || conversion == 'u' ? 10
                   : conversion == 'i'                    ? 0
                   : conversion == 'o'                    ? 8
                                                          : 16;
        Collected c(in, width);
        matched = collectInteger(c, &base);
        if (!matched || to == nullptr) break;
        char* end;
        if (conversion == 'p') {
          *static_cast<void**>(to) =
              reinterpret_cast<void*>(static_cast<uintptr_t>(strtoull(c.text(), &end, base)));
        } else if (conversion == 'd' || conversion == 'i') {
          storeSigned(to, length, strtoll(c.text(), &end, base));
        } else {
          storeUnsigned(to, length, strtoull(c.text(), &end, base));
        }
        break;
      }
      case 'a':
      case 'A':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G': {
        Collected c(in, width);
        matched = collectFloat(c);
        if (!matched) break;
        char* end;
        if (length == Length::kLong) {
          const double v = strtod(c.text(), &end);
          if (to != nullptr) *static_cast<double*>(to) = v;
        } else if (length == Length::kLongDouble) {
          const long double v = strtold(c.text(), &end);
          if (to != nullptr) *static_cast<long double*>(to) = v;
        } else {
          const float v = strtof(c.text(), &end);
          if (to != nullptr) *static_cast<float*>(to) = v;
        }
        matched = end == c.text() + c.length();
        break;
      }
      case 'c': {
        const size_t count = width > 0 ? static_cast<size_t>(width) : 1;
        size_t n = 0;
        for (; n < count && in.peek() != kEnd; ++n) {
          const int ch = in.next();
          if (to != nullptr) storeCharacter(to, length == Length::kLong, n, ch);
        }
        // A shorter run at the end of the input is still stored, as both C libraries do.
        if (n == 0) inputFailure = true;
        matched = n > 0;
        break;
      }
      case 's':
      case '[': {
        Set set;
        if (conversion == '[') {
          p = parseSet(p, &set);
        } else {
          for (int ch = 0; ch < 256; ++ch) set.has[ch] = !isspace(ch);
        }
        const size_t count = width > 0 ? static_cast<size_t>(width) : SIZE_MAX;
        size_t n = 0;
        for (; n < count && in.peek() != kEnd && set.has[in.peek()]; ++n) {
          const int ch = in.next();
          if (to != nullptr) storeCharacter(to, length == Length::kLong, n, ch);
        }
        if (n == 0 && in.peek() == kEnd) inputFailure = true;
        matched = n > 0;
        if (matched && to != nullptr) storeCharacter(to, length == Length::kLong, n, '\0');
        break;
      }
      default:
        matched = false;
        break;
    }
    if (!matched) break;
    converted = true;
    if (to != nullptr) ++assigned;
  }
  va_end(args);
  return inputFailure && !converted && assigned == 0 ? -1 : assigned;
}

}  // namespace format
