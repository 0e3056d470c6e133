// The byte-level parser of the console device: ordinary bytes, and control sequences after
// the pattern of ECMA-48's: ESC "[", parameter bytes (digits and ";"), one final byte, which is
// the first byte that is neither.
//
// The parser reads every byte once and keeps what the sequences of the console can act on,
// never the bytes themselves, so a sequence of any length needs no buffer, and one cut off by
// the end of a write goes on with the next write, as on a terminal. Numbers saturate at
// INT32_MAX; every movement they ask for is bounded by the window anyway.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace console {

// One field of the parameter bytes, between two ";" (or the sequence's ends). One word, so
// that copying a field is one store and one load, which the processor forwards.
struct Field {
  int digits = -1;  // the number read, -1 while no digit was

  bool hasDigits() const { return digits >= 0; }
  int value() const { return digits < 0 ? 0 : digits; }  // an empty field counts as 0
  void addDigit(int digit) {
    const int v = value();
    digits = v > (INT32_MAX - digit) / 10 ? INT32_MAX : v * 10 + digit;
  }
};

// The effect of a run of attribute parameters (final byte "m"), composed as they are read:
// flags are reset or not, then cleared and set by masks; the colours are kept or replaced.
struct AttributeEdit {
  bool reset = false;
  int clear = 0;
  int set = 0;
  int fg = -1;  // -1: unchanged
  int bg = -1;

  void add(int parameter);
  void setBits(int bits) {
    set |= bits;
    clear &= ~bits;
  }
  void clearBits(int bits) {
    clear |= bits;
    set &= ~bits;
  }
};

// What a control sequence's parameter bytes amount to, for the sequences the console knows.
struct ControlSequence {
  uint32_t parameterBytes = 0;  // saturating
  char lastByte = '[';          // the byte before the final byte
  uint32_t separators = 0;      // ";" bytes, saturating
  Field fields[2];              // the first two fields
  Field current;                // the field being read
  AttributeEdit attributes;     // every field read as an attribute parameter

  void add(unsigned char byte);
  // Ends the field being read (at a ";" or at the final byte).
  void endField();
};

inline void AttributeEdit::add(int p) {
  switch (p) {
    case 0:
      *this = AttributeEdit{};
      reset = true;
      break;
    case 1:
      setBits(CONATTR_BOLD);
      clearBits(CONATTR_FAINT);
      break;
    case 2:
      setBits(CONATTR_FAINT);
      clearBits(CONATTR_BOLD);
      break;
    case 3:
      setBits(CONATTR_ITALIC);
      break;
    case 4:
      setBits(CONATTR_UNDERLINE);
      break;
    case 5:
      setBits(CONATTR_BLINK_SLOW);
      clearBits(CONATTR_BLINK_FAST);
      break;
    case 6:
      setBits(CONATTR_BLINK_FAST);
      clearBits(CONATTR_BLINK_SLOW);
      break;
    case 7:
      setBits(CONATTR_REVERSE);
      break;
    case 8:
      setBits(CONATTR_CONCEAL);
      break;
    case 9:
      setBits(CONATTR_STRIKE);
      break;
    case 21:
      clearBits(CONATTR_BOLD);
      break;
    case 22:
      clearBits(CONATTR_BOLD | CONATTR_FAINT);
      break;
    case 23:
      clearBits(CONATTR_ITALIC);
      break;
    case 24:
      clearBits(CONATTR_UNDERLINE);
      break;
    case 25:
      clearBits(CONATTR_BLINK_SLOW | CONATTR_BLINK_FAST);
      break;
    case 27:
      clearBits(CONATTR_REVERSE);
      break;
    case 28:
      clearBits(CONATTR_CONCEAL);
      break;
    case 29:
      clearBits(CONATTR_STRIKE);
      break;
    case 39:
      fg = 7;
      break;
    case 49:
      bg = 0;
      break;
    default:
      if (p >= 30 && p <= 37) fg = p - 30;
      if (p >= 40 && p <= 47) bg = p - 40;
      break;
  }
}

inline void ControlSequence::add(unsigned char byte) {
  if (parameterBytes != UINT32_MAX) parameterBytes++;
  lastByte = static_cast<char>(byte);
  if (byte == ';') {
    endField();
    if (separators != UINT32_MAX) separators++;
    current = Field{};
  } else {
    current.addDigit(byte - '0');
  }
}

inline void ControlSequence::endField() {
  if (separators < 2) fields[separators] = current;
  attributes.add(current.value());
}

inline bool isParameterByte(unsigned char b) {
  return (b >= '0' && b <= '9') || b == ';';
}

// Sink: text(const unsigned char*, size_t) for every run of bytes outside control sequences
// (no ESC among them), print(int byte) for a single byte shown as a character (an ESC that
// starts no sequence, and the byte after it), and execute(const ControlSequence&, char final)
// for every complete control sequence.
class Parser {
 public:
  template <typename Sink>
  void feed(const char* bytes, size_t length, Sink& sink);
  void reset() { state_ = State::Text; }

 private:
  enum class State { Text, Escape, Sequence };
  State state_ = State::Text;
  ControlSequence sequence_;
};

// The state lives in locals while a write is parsed, so that what the sink does (drawing
// through pointers the compiler cannot tell apart from the parser's own fields) does not make
// it reread them; it is kept back for the next write at the end.
template <typename Sink>
void Parser::feed(const char* bytes, size_t length, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + length;
  State state = state_;
  ControlSequence sequence = sequence_;
  while (p < end) {
    switch (state) {
      case State::Text: {
        const auto* escape = static_cast<const unsigned char*>(memchr(p, 0x1B, end - p));
        const auto* stop = escape ? escape : end;
        if (stop != p) sink.text(p, static_cast<size_t>(stop - p));
        p = stop;
        if (escape) {
          p++;
          state = State::Escape;
        }
        break;
      }
      case State::Escape: {
        // An ESC not followed by "[" is a character of its own (the font's glyph 0x1B).
        const unsigned char b = *p++;
        if (b == '[') {
          sequence = ControlSequence{};
          state = State::Sequence;
        } else {
          sink.print(0x1B);
          if (b != 0x1B) {
            state = State::Text;
            sink.print(b);
          }
        }
        break;
      }
      case State::Sequence:
        while (p < end && isParameterByte(*p)) sequence.add(*p++);
        if (p == end) break;
        sequence.endField();
        state = State::Text;
        sink.execute(sequence, static_cast<char>(*p++));
        break;
    }
  }
  state_ = state;
  sequence_ = sequence;
}

}  // namespace console
