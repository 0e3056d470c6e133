// The console device: con_write and the control sequences it carries out.
//
// Recognised sequences (ESC stands for 0x1B; n, row, col, p for decimal numbers):
//
//   ESC[A ESC[nA   cursor up n rows (1 without n), not above the window's top row
//   ESC[B ESC[nB   down, not below its bottom row
//   ESC[C ESC[nC   right, not past its last column
//   ESC[D ESC[nD   left, not past its first column
//   ESC[row;colH   cursor to row, col (from 0; a missing one counts as 1), clamped to the
//                  window; also ESC[row;H, ESC[;colH, ESC[;H, and "f" in place of "H"
//   ESC[J ESC[dJ   consoleCls with d, the one parameter byte ("[" without one)
//   ESC[K ESC[dK   consoleClearLine likewise
//   ESC[s ESC[u    save and restore the cursor
//   ESC[p;...m     attributes and colours, each parameter in order (an empty one is 0)
//
// Any other final byte, or parameters of another form, make the sequence do nothing; it is
// swallowed whole all the same.
#include "console/console_internal.h"
#include "console/control_sequence.h"

namespace {

using console::ControlSequence;

int clampInt(long long v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : static_cast<int>(v));
}

// The count of ESC[nA..ESC[nD: one number or none (1), nothing else.
bool moveCount(const ControlSequence& s, int& count) {
  if (s.separators != 0) return false;
  count = s.parameterBytes == 0 ? 1 : s.fields[0].value();
  return true;
}

void moveCursor(PrintConsole& con, char final, int n) {
  const long long x = con.cursorX, y = con.cursorY;
  switch (final) {
    case 'A':
      con.cursorY = y - n < 0 ? 0 : static_cast<int>(y - n);
      break;
    case 'B':
      con.cursorY = y + n > con.windowHeight - 1 ? con.windowHeight - 1 : static_cast<int>(y + n);
      break;
    case 'C':
      con.cursorX = x + n > con.windowWidth - 1 ? con.windowWidth - 1 : static_cast<int>(x + n);
      break;
    case 'D':
      con.cursorX = x - n < 0 ? 0 : static_cast<int>(x - n);
      break;
    default:
      break;
  }
}

// ESC[row;colH and its shorter forms: exactly one ";", each side a number or nothing (1).
void setCursorPosition(PrintConsole& con, const ControlSequence& s) {
  if (s.separators != 1) return;
  const int row = s.fields[0].hasDigits() ? s.fields[0].value() : 1;
  const int col = s.fields[1].hasDigits() ? s.fields[1].value() : 1;
  con.cursorY = clampInt(row, 0, con.windowHeight - 1);
  con.cursorX = clampInt(col, 0, con.windowWidth - 1);
}

void applyAttributes(PrintConsole& con, const console::AttributeEdit& edit) {
  if (edit.reset) {
    con.flags = 0;
    con.fg = 7;
    con.bg = 0;
  }
  con.flags = (con.flags & ~edit.clear) | edit.set;
  if (edit.fg >= 0) con.fg = edit.fg;
  if (edit.bg >= 0) con.bg = edit.bg;
}

// Carries out the control sequences; how text is printed is up to the sink built on it.
struct SequenceSink {
  void print(int byte) { consolePrintChar(byte); }

  void execute(const ControlSequence& s, char final) {
    PrintConsole& con = *currentConsole;
    switch (final) {
      case 'A':
      case 'B':
      case 'C':
      case 'D': {
        int n;
        if (moveCount(s, n)) moveCursor(con, final, n);
        break;
      }
      case 'H':
      case 'f':
        setCursorPosition(con, s);
        break;
      case 'J':
        if (s.parameterBytes <= 1) consoleCls(s.lastByte);
        break;
      case 'K':
        if (s.parameterBytes <= 1) consoleClearLine(s.lastByte);
        break;
      case 's':
        if (s.parameterBytes == 0) {
          con.prevCursorX = con.cursorX;
          con.prevCursorY = con.cursorY;
        }
        break;
      case 'u':
        if (s.parameterBytes == 0) {
          con.cursorX = con.prevCursorX;
          con.cursorY = con.prevCursorY;
        }
        break;
      case 'm':
        applyAttributes(con, s.attributes);
        break;
      default:
        break;
    }
  }
};

// Byte at a time: every byte through consolePrintChar, so a hook sees each one. This is the
// console's behaviour by definition; the sink below gives the same pixels faster.
struct ByteSink : SequenceSink {
  void text(const unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) consolePrintChar(bytes[i]);
  }
};

// The characters consolePrintChar acts on rather than draws.
bool isControl(unsigned char b) {
  return b == 0 || b == 8 || b == 9 || b == 10 || b == 13;
}

// Runs of characters drawn along their rows at once; control characters one at a time. Only
// for a console without a hook, inside a batch (deferred scrolls and flushes).
struct RunSink : SequenceSink {
  void text(const unsigned char* bytes, size_t length) {
    const unsigned char* end = bytes + length;
    while (bytes < end) {
      const unsigned char* run = bytes;
      while (bytes < end && !isControl(*bytes)) ++bytes;
      // A run longer than an int goes in pieces; each piece stays exactly as printing it
      // character by character would.
      for (size_t left = static_cast<size_t>(bytes - run); left > 0;) {
        const int n = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
        consolePrintRun(run, 0, n);
        run += n;
        left -= static_cast<size_t>(n);
      }
      if (bytes < end) consolePrintChar(*bytes++);
    }
  }
};

console::Parser gParser;

}  // namespace

void consoleResetParser() {
  gParser.reset();
}

extern "C" {

ssize_t con_write(struct _reent*, int, const char* ptr, size_t len) {
  if (ptr == nullptr || len == 0) return -1;
  PrintConsole& con = *currentConsole;
  consoleFitWindow(con);
  if (con.PrintChar != nullptr) {
    ByteSink sink;
    gParser.feed(ptr, len, sink);
  } else {
    consoleBatchBegin();
    RunSink sink;
    gParser.feed(ptr, len, sink);
    consoleBatchEnd();
  }
  return static_cast<ssize_t>(len);
}

const devoptab_t dotab_stdout = {"con", 0, con_write, nullptr};

}  // extern "C"
