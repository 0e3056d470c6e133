// con_write as it is against byte at a time (differential.h): named setups where the runs and
// the deferred scrolls have something to get wrong, then seeded random byte streams, windows,
// fonts and split points.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/console/differential.h"

namespace {

using quill::test::compareWithByteAtATime;
using quill::test::ConsoleCase;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The 50 columns of 8 pixels span the 400 pixel wide buffer that runConsole makes when lowerScreen
// is false. The window is widened along with the console, so the two start equal.
PrintConsole upperScreen() {
  PrintConsole con = defaultConsole;
  con.consoleWidth = con.windowWidth = 50;
  return con;
}

// Nothing is clamped or checked, and consoleWidth stays 50 whatever the window's width, so a
// window may reach past the screen.
PrintConsole windowed(int x, int y, int width, int height) {
  PrintConsole con = upperScreen();
  con.windowX = x;
  con.windowY = y;
  con.windowWidth = width;
  con.windowHeight = height;
  return con;
}

struct Named {
  const char* name;
  ConsoleCase c;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Named's namespace.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Named& n, std::ostream* os) {
  *os << n.name;
}

class AsByteAtATime : public testing::TestWithParam<Named> {};

TEST_P(AsByteAtATime, SamePixelsAndState) {
  const ConsoleCase& c = GetParam().c;
  EXPECT_EQ(compareWithByteAtATime(c), "");
  // firstDifference does not look at allTaken, so two runs that both came up short would still
  // compare equal. This runs the hookless console once more to check its return values.
  EXPECT_TRUE(quill::test::runConsole(c, false).allTaken);
}

// The font then covers first to first + count - 1: 0x21 and 94 give 0x21 to 0x7E, which leaves out
// only the space among printable ASCII.
PrintConsole withFont(PrintConsole con, u16 first, u16 count) {
  con.font.asciiOffset = first;
  con.font.numChars = count;
  return con;
}

PrintConsole withCursor(PrintConsole con, int x, int y) {
  con.cursorX = x;
  con.cursorY = y;
  return con;
}

// 40 newlines against the 30 rows that fit in 240 pixels, so even a full-height window has to
// scroll.
const std::string kLines = repeat("a line of text\n", 40);

// Each string in a case's list is a con_write of its own, with the state compared after it, so
// joining or splitting strings changes what is tested. The names become parts of test names and
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Setups, AsByteAtATime,
    testing::Values(
        Named{"ManyLinesInOneWrite", {upperScreen(), false, {kLines + "last"}}},
        Named{"AWindowHeightOfLinesExactly", {windowed(3, 4, 20, 6), false, {repeat("x\n", 6)}}},
        Named{"LinesAcrossWrites", {windowed(3, 4, 20, 6), false, {"a\nb\nc", "\nd\ne\n\n", "f"}}},
        Named{"WrapsThatScroll", {windowed(1, 1, 7, 3), false, {repeat("abcdefg", 9) + "h"}}},
        // A window of one column at the screen's right edge once scrolled outside its buffer.
        Named{"OneColumnAtTheRightEdge",
              {windowed(48, 10, 1, 3), false, {std::string(22, 'a'), std::string(55, 'a')}}},
        Named{"OneRowWindow", {windowed(10, 29, 30, 1), false, {"one\ntwo\nthree " + kLines}}},
        Named{"ScrollsInColoursAndAttributes",
              {windowed(0, 20, 50, 10),
               false,
               {"\x1b[44mblue\n\x1b[7mreversed\n\x1b[4;9munder\nlined\x1b[0m\n" + kLines}}},
        // Without a space in the font the new last row keeps the old one's pixels.
        Named{"FontWithoutASpace", {withFont(upperScreen(), 0x21, 94), false, {kLines}}},
        Named{"FontEndingBeforeTheSpace", {withFont(upperScreen(), 0, 32), false, {kLines}}},
        // Scrolls with the cursor below the window blank nothing.
        Named{"CursorBelowTheWindow",
              {withCursor(windowed(0, 0, 50, 10), 3, 12), false, {"abc\ndef\nghi", "jkl"}}},
        Named{"CursorLeftOfTheWindow", {withCursor(upperScreen(), -3, 2), false, {"abcdef\n"}}},
        Named{"ClearsBetweenScrolls",
              {windowed(2, 2, 30, 8),
               false,
               {kLines + "\x1b[3;4H\x1b[1J\x1b[K" + kLines + "\x1b[2J" + kLines}}},
        Named{"TabsAndBackspacesAcrossRows",
              {windowed(0, 0, 50, 30), false, {repeat("\tab\bc", 60) + repeat("\b", 70)}}},
        Named{"LowerScreen", {defaultConsole, true, {kLines + repeat("y", 200)}}}),
    [](const auto& info) { return info.param.name; });

// Random byte streams made of the pieces the console acts on, on random setups, cut into
// writes at random points.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  ConsoleCase next() {
    ConsoleCase c;
    c.lowerScreen = pick(4) == 0;
    PrintConsole& con = c.setup;
    con = c.lowerScreen ? defaultConsole : upperScreen();
    if (pick(3) != 0) {
      // Each field has a one in six chance of an extreme value, negative or far too large. With a
      // width near 0x7FFFFFF0, windowX + windowWidth can exceed the largest int. Even the usual
      // ranges let a window run off the screen, as 45 + 50 columns do.
      con.windowX = pick(6) == 0 ? between(-40, 60) : between(0, 45);
      con.windowY = pick(6) == 0 ? between(-40, 40) : between(0, 28);
      con.windowWidth = pick(6) == 0 ? between(-5, 0x7FFFFFF0) : between(1, 50);
      con.windowHeight = pick(6) == 0 ? between(-5, 0x7FFFFFF0) : between(1, 30);
    }
    if (pick(4) == 0) con.consoleWidth = between(0, 60);
    if (pick(4) == 0) {
      con.cursorX = between(-3, 55);
      con.cursorY = between(-3, 35);
    }
    // Zero is drawn too, a tab size that cannot serve as a divisor.
    con.tabSize = between(0, 8);
    con.fg = between(0, 7);
    con.bg = between(0, 7);
    con.flags = between(0, 0x1FF);
    // The 64 characters include the space only when the first is at most 32, so larger draws give
    // a font without one.
    if (pick(5) == 0) con = withFont(con, static_cast<u16>(between(0, 64)), 64);

    std::string bytes;
    for (int pieces = between(1, 60); pieces > 0; --pieces) bytes += piece();
    // A length may exceed what is left: substr then stops at the end and cut passes it, ending the
    // loop. Ten bytes with lengths 7 and 9 become writes of 7 and 3. Cuts can fall inside an
    // escape sequence, which the parser must then carry over to the next write.
    for (size_t cut = 0; cut < bytes.size();) {
      const size_t length = 1 + static_cast<size_t>(pick(static_cast<int>(bytes.size())));
      c.writes.push_back(bytes.substr(cut, length));
      cut += length;
    }
    return c;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // Both ends are included, and hi must not be below lo. For -3 and 55 the unsigned span is 59, so
  // the remainder 0 to 58 gives -3 to 55.
  int between(int lo, int hi) {
    return lo + static_cast<int>(rng_() % (static_cast<unsigned>(hi) - lo + 1));
  }
  // One time in three the parameter is left out, so sequences with missing numbers are covered as
  // well.
  std::string number() { return pick(3) == 0 ? "" : std::to_string(between(0, 60)); }

  std::string piece() {
    static const char* const kAttributes[] = {"0",  "1",  "2",  "4",  "7",  "9",  "22", "24",
                                              "27", "29", "31", "36", "39", "42", "47", "49"};
    // Text runs have two cases and the default takes 10 and 11, so each of these comes up twice as
    // often as any other kind. No piece is empty.
    switch (pick(12)) {
      case 0:
      case 1: {
        std::string run;
        for (int n = between(1, 120); n > 0; --n)
          run += static_cast<char>(pick(8) == 0 ? between(0x80, 0xFF) : between(0x20, 0x7E));
        return run;
      }
      case 2:
        return std::string(static_cast<size_t>(between(1, 40)), '\n');
      case 3: {
        static const char kControls[] = {'\n', '\r', '\b', '\t', '\0', '\v', '\f'};
        // Built from a count and a character so that '\0' stays in the stream as a byte instead of
        // ending a C string.
        return std::string(1, kControls[pick(sizeof kControls)]);
      }
      case 4:
        return "\x1b[" + number() + "ABCD"[pick(4)];
      case 5:
        return "\x1b[" + number() + ";" + number() + (pick(2) ? "H" : "f");
      case 6:
        return "\x1b[" + std::string(pick(2) ? "" : std::to_string(pick(3))) + "JK"[pick(2)];
      case 7:
        return pick(2) ? "\x1b[s" : "\x1b[u";
      case 8: {
        std::string s = "\x1b[";
        for (int n = between(1, 3); n > 0; --n)
          s += std::string(kAttributes[pick(16)]) + (n > 1 ? ";" : "");
        return s + "m";
      }
      case 9:
        return pick(2) ? "\x1b[?25l" : "\x1b\x1bx";
      default:
        return "text " + std::to_string(pick(1000)) + "\n";
    }
  }

  std::mt19937 rng_;
};

// One generator supplies all the cases, so reproducing case i means calling next() for those
// before it too.
TEST(AsByteAtATimeRandom, SamePixelsAndState) {
  Generator generator(0xC0501E);
  for (int i = 0; i < 1500; ++i) {
    const ConsoleCase c = generator.next();
    ASSERT_EQ(compareWithByteAtATime(c), "") << "case " << i;
  }
}

}  // namespace
