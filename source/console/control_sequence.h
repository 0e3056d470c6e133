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

// One field of the parameter bytes, between two ";" (or the sequence's ends).
struct Field {
  bool hasDigits = false;
  int value = 0;  // 0 when empty

  void addDigit(int digit) {
    hasDigits = true;
    value = value > (INT32_MAX - digit) / 10 ? INT32_MAX : value * 10 + digit;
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

template <typename Sink>
void Parser::feed(const char* bytes, size_t length, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + length;
  while (p < end) {
    if (state_ == State::Text) {
      const auto* escape = static_cast<const unsigned char*>(memchr(p, 0x1B, end - p));
      const auto* stop = escape ? escape : end;
      if (stop != p) sink.text(p, static_cast<size_t>(stop - p));
      if (!escape) return;
      p = escape + 1;
      state_ = State::Escape;
      continue;
    }
    const unsigned char b = *p++;
    switch (state_) {
      case State::Text:
        break;
      case State::Escape:
        // An ESC not followed by "[" is a character of its own (the font's glyph 0x1B).
        if (b == '[') {
          sequence_ = ControlSequence{};
          state_ = State::Sequence;
        } else {
          sink.print(0x1B);
          if (b != 0x1B) {
            state_ = State::Text;
            sink.print(b);
          }
        }
        break;
      case State::Sequence:
        if (isParameterByte(b)) {
          sequence_.add(b);
        } else {
          sequence_.endField();
          state_ = State::Text;
          sink.execute(sequence_, static_cast<char>(b));
        }
        break;
    }
  }
}

}  // namespace console
