// The console from its device down: bytes written to con_write, then the cursor, the text the
// screen shows and the colours of its cells. One table per behaviour, one named row per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/console_internal.h"
#include "tests/console/differential.h"
#include "tests/console/screen.h"

namespace {

using quill::test::TestScreen;
using namespace std::string_literals;

using Rows = std::vector<std::pair<int, std::string>>;

std::string repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

// As wide as the upper screen's 50 columns, so writing it from column 0 leaves a wrap pending.
const std::string kFullRow = repeat('a', 50);

// --- Cursor and text --------------------------------------------------------------------------

struct TextCase {
  const char* name;
  std::string input;
  // x runs from 0 to 49 for a cell; 50 or 51 is a cursor past the row's end, whose wrap has not
  // happened yet.
  int x, y;   // the cursor afterwards
  Rows rows;  // every other row is blank
};

// gtest finds this by argument-dependent lookup and uses it to describe a failing parameter, which
// it would otherwise print as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class Text : public testing::TestWithParam<TextCase> {};

TEST_P(Text, CursorAndScreen) {
  const TextCase& c = GetParam();
  TestScreen screen;
  EXPECT_EQ(screen.write(c.input), static_cast<ssize_t>(c.input.size()));
  EXPECT_EQ(screen.con.cursorX, c.x);
  EXPECT_EQ(screen.con.cursorY, c.y);
  // Compares the full list of rows with text, so stray text on a row the case does not name fails
  // as well.
  EXPECT_EQ(screen.nonBlankRows(), c.rows);
}

// Filling a row leaves the cursor at column 50, and the next character, line feed or carriage
// return wraps first. So a line feed after 50 letters on row 0 wraps to row 1 and then moves to
// row 2, while a carriage return stays on row 1. Tabs go to the next multiple of 3: from column 48
// that is 51, past the end, and a backspace there wraps to row 2 and steps back to column 49 of
// row 1. The NUL case needs the s suffix, without which the string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Characters, Text,
    testing::Values(
        TextCase{"Plain", "abc", 3, 0, {{0, "abc"}}},
        TextCase{"TouchApp", "\x1b[2;0HX:123\nY:045", 5, 3, {{2, "X:123"}, {3, "Y:045"}}},
        TextCase{"FullRowWrapIsDeferred", kFullRow, 50, 0, {{0, kFullRow}}},
        TextCase{"FullRowThenLineFeedLeavesAnEmptyRow",
                 kFullRow + "\nb",
                 1,
                 2,
                 {{0, kFullRow}, {2, "b"}}},
        TextCase{"FullRowThenCarriageReturnGoesToTheNextRow",
                 kFullRow + "\rb",
                 1,
                 1,
                 {{0, kFullRow}, {1, "b"}}},
        TextCase{"NextCharacterWraps", kFullRow + "b", 1, 1, {{0, kFullRow}, {1, "b"}}},
        TextCase{"BackspaceBlanks", "abc\b", 2, 0, {{0, "ab"}}},
        TextCase{"BackspaceAtHomeStays", "\b", 0, 0, {}},
        TextCase{"BackspaceAcrossRows",
                 "\x1b[4;0H" + repeat('x', 50) + "\x1b[5;0H\b",
                 49,
                 4,
                 {{4, repeat('x', 49)}}},
        TextCase{"Tab", "\ta\tb", 7, 0, {{0, "   a  b"}}},
        TextCase{"TabPastTheLastColumnThenWraps", "\x1b[1;48H\t", 51, 1, {}},
        TextCase{"TabPastTheLastColumnThenPrints", "\x1b[1;48H\tz", 1, 2, {{2, "z"}}},
        TextCase{"BackspaceAfterTabPastTheEndWrapsFirst", "\x1b[1;48H\t\b", 49, 1, {}},
        TextCase{"NulChangesNothing", "a\0b"s, 2, 0, {{0, "ab"}}},
        TextCase{"VerticalTabAndFormFeedAreGlyphs", "\v\f", 2, 0, {{0, "\u2642\u2640"}}},
        TextCase{"LoneEscIsAGlyph", "\x1bx", 2, 0, {{0, "\u2190x"}}},
        TextCase{"EscBeforeASequence", "\x1b\x1b[Cx", 3, 0, {{0, "\u2190 x"}}},
        TextCase{"LineFeedOnTheLastRowScrolls", "top\x1b[29;0Ha\nb", 1, 29, {{28, "a"}, {29, "b"}}},
        TextCase{"WrapOnTheLastRowScrolls",
                 "top\x1b[29;0H" + repeat('x', 50) + "b",
                 1,
                 29,
                 {{28, repeat('x', 50)}, {29, "b"}}}));

// Positions count from 0 and are used as written, yet a missing field counts as 1: 5;10 gives row
// 5, column 10, and a lone separator gives (1, 1). Numbers too big for 64 bits saturate and are
// then clamped to the last row. A clear up to the cursor leaves the cursor's cell out, one to the
// end takes it in: with the cursor at column 2, bbbb becomes two blanks and bb, or just bb.
// Position, move and clear sequences with the wrong number of parameters are swallowed and change
// nothing on the screen.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Text,
    testing::Values(
        TextCase{"Position", "\x1b[5;10H", 10, 5, {}},
        TextCase{"PositionWithF", "\x1b[5;10f", 10, 5, {}},
        TextCase{"PositionBothMissing", "\x1b[;H", 1, 1, {}},
        TextCase{"PositionColumnMissing", "\x1b[7;H", 1, 7, {}},
        TextCase{"PositionRowMissing", "\x1b[;4H", 4, 1, {}},
        TextCase{"PositionClampedToTheWindow", "\x1b[99;99H", 49, 29, {}},
        TextCase{"PositionHugeNumbersSaturate", "\x1b[99999999999999999999;3H", 3, 29, {}},
        TextCase{"PositionWithoutSeparatorDoesNothing", "\x1b[2;3H\x1b[H\x1b[5H", 3, 2, {}},
        TextCase{"PositionWithThreeFieldsDoesNothing", "\x1b[2;3H\x1b[5;6;7H", 3, 2, {}},
        TextCase{"Up", "\x1b[1;4H\x1b[3A", 4, 0, {}},
        TextCase{"UpByOne", "\x1b[3;4H\x1b[A", 4, 2, {}},
        TextCase{"UpByZero", "\x1b[3;4H\x1b[0A", 4, 3, {}},
        TextCase{"Down", "\x1b[3;4H\x1b[2B", 4, 5, {}},
        TextCase{"DownClamped", "\x1b[99999999999B", 0, 29, {}},
        TextCase{"Right", "\x1b[99C", 49, 0, {}}, TextCase{"Left", "\x1b[3;4H\x1b[2D", 2, 3, {}},
        TextCase{"LeftClamped", "\x1b[3;4H\x1b[9D", 0, 3, {}},
        TextCase{"MoveWithTwoNumbersDoesNothing", "\x1b[3;4H\x1b[1;2A\x1b[;C", 4, 3, {}},
        TextCase{"SaveAndRestore", "\x1b[3;4H\x1b[sabc\x1b[u", 4, 3, {{3, "    abc"}}},
        TextCase{"SaveWithParameterDoesNothing", "\x1b[3;4H\x1b[1s\x1b[9;9H\x1b[u", 0, 0, {}},
        TextCase{"RestoreWithParameterDoesNothing", "\x1b[s\x1b[3;4H\x1b[1u", 4, 3, {}},
        TextCase{"ClearAll", "abc\x1b[5;5Hd\x1b[2J", 0, 0, {}},
        TextCase{"ClearToEnd", "aaaa\nbbbb\ncc\x1b[1;2H\x1b[J", 2, 1, {{0, "aaaa"}, {1, "bb"}}},
        TextCase{
            "ClearToEndWithZero", "aaaa\nbbbb\x1b[1;2H\x1b[0J", 2, 1, {{0, "aaaa"}, {1, "bb"}}},
        TextCase{"ClearToCursor", "aaaa\nbbbb\ncc\x1b[1;2H\x1b[1J", 2, 1, {{1, "  bb"}, {2, "cc"}}},
        TextCase{"ClearToEndAtPendingWrapKeepsTheRow", kFullRow + "\x1b[J", 50, 0, {{0, kFullRow}}},
        TextCase{"ClearToCursorAtPendingWrapOnTheLastRowDoesNotScroll",
                 "\x1b[29;0H" + kFullRow + "\x1b[1J",
                 50,
                 29,
                 {}},
        TextCase{"ClearWithTwoParameterBytesDoesNothing",
                 "abc\x1b[12J\x1b[3J\x1b[;J",
                 3,
                 0,
                 {{0, "abc"}}},
        TextCase{"ClearLineToEnd", "abcdef\x1b[0;3H\x1b[K", 3, 0, {{0, "abc"}}},
        TextCase{"ClearLineToCursor", "abcdef\nx\x1b[0;3H\x1b[1K", 3, 0, {{0, "   def"}, {1, "x"}}},
        TextCase{"ClearLineToCursorFromColumnTen",
                 repeat('z', 12) + "\x1b[0;10H\x1b[1K",
                 10,
                 0,
                 {{0, repeat(' ', 10) + "zz"}}},
        TextCase{"ClearLineAll", "abcdef\nx\x1b[0;3H\x1b[2K", 3, 0, {{1, "x"}}},
        TextCase{"ClearLineWithTwoParameterBytesDoesNothing", "abc\x1b[22K", 3, 0, {{0, "abc"}}},
        TextCase{"UnrecognisedIsSwallowed", "\x1b[5Xa\x1b[1;2;3Zb", 2, 0, {{0, "ab"}}},
        TextCase{"PrivateMarkerEndsTheSequence", "\x1b[?25l", 3, 0, {{0, "25l"}}},
        TextCase{"EscEndsTheSequence", "\x1b[12\x1b[Cx", 3, 0, {{0, "[Cx"}}},
        TextCase{"CutOffAtTheEndWaitsForMore", "ab\x1b[1;2", 2, 0, {{0, "ab"}}}));

// --- Colours and attributes -------------------------------------------------------------------

struct ColourCase {
  const char* name;
  std::string input;  // none moves the cursor; then "a" is printed at (0, 0)
  // RGB565 values of the glyph's set and unset pixels; under reverse they trade places.
  u16 ink, paper;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class Colours : public testing::TestWithParam<ColourCase> {};

TEST_P(Colours, OfTheNextCharacter) {
  const ColourCase& c = GetParam();
  TestScreen screen;
  screen.write(c.input + "a");
  const auto [ink, paper] = screen.inkAndPaper(0, 0, 'a');
  EXPECT_EQ(ink, c.ink);
  EXPECT_EQ(paper, c.paper);
}

// Parameters take effect from left to right, so of bold and faint the later one wins. An empty
// parameter counts as 0 and resets everything: in 1;31;42; the trailing one undoes the three
// before it. Unknown or oversized numbers are passed over and their neighbours still apply. A
// sequence ending in n is swallowed and leaves the colours alone.
INSTANTIATE_TEST_SUITE_P(
    Attributes, Colours,
    testing::Values(ColourCase{"Default", "", 0xC618, 0x0000},
                    ColourCase{"Bold", "\x1b[1m", 0xFFFF, 0x0000},
                    ColourCase{"Faint", "\x1b[2m", 0x630C, 0x0000},
                    ColourCase{"BoldRed", "\x1b[1;31m", 0xF800, 0x0000},
                    ColourCase{"FaintRed", "\x1b[2;31m", 0x4000, 0x0000},
                    ColourCase{"FaintThenBoldIsBold", "\x1b[2;1m", 0xFFFF, 0x0000},
                    ColourCase{"BoldThenFaintIsFaint", "\x1b[1;2m", 0x630C, 0x0000},
                    ColourCase{"NormalIntensity", "\x1b[1m\x1b[22m", 0xC618, 0x0000},
                    ColourCase{"Reverse", "\x1b[7m", 0x0000, 0xC618},
                    ColourCase{"ReverseOff", "\x1b[7;27m", 0xC618, 0x0000},
                    ColourCase{"Background", "\x1b[32;44m", 0x0400, 0x0010},
                    ColourCase{"DefaultBackground", "\x1b[32;44m\x1b[49m", 0x0400, 0x0000},
                    ColourCase{"DefaultForeground", "\x1b[36;41m\x1b[39m", 0xC618, 0x8000},
                    ColourCase{"EmptyParameterResets", "\x1b[1;31;42;m", 0xC618, 0x0000},
                    ColourCase{"BareResets", "\x1b[33;45m\x1b[m", 0xC618, 0x0000},
                    ColourCase{"UnknownParametersIgnored", "\x1b[99;31;38m", 0x8000, 0x0000},
                    ColourCase{"LeadingZeros", "\x1b[0031m", 0x8000, 0x0000},
                    ColourCase{"HugeParameterIgnored", "\x1b[31;99999999999999m", 0x8000, 0x0000},
                    ColourCase{"NotAnAttributeSequence", "\x1b[31n", 0xC618, 0x0000}));

TEST(Attributes, FlagsAreSetAndClearedInOrder) {
  TestScreen screen;
  // 6 follows 5 and replaces it: fast and slow blinking exclude each other, so the slow flag is
  // missing from the expected set.
  screen.write("\x1b[1;3;4;5;6;7;8;9m");
  EXPECT_EQ(screen.con.flags, CONATTR_BOLD | CONATTR_ITALIC | CONATTR_UNDERLINE |
                                  CONATTR_BLINK_FAST | CONATTR_REVERSE | CONATTR_CONCEAL |
                                  CONATTR_STRIKE);
  screen.write("\x1b[5m");
  EXPECT_EQ(screen.con.flags & (CONATTR_BLINK_SLOW | CONATTR_BLINK_FAST), CONATTR_BLINK_SLOW);
  screen.write("\x1b[21;23;24;25;27;28m");
  EXPECT_EQ(screen.con.flags, CONATTR_STRIKE);
  screen.write("\x1b[29m");
  EXPECT_EQ(screen.con.flags, 0);
}

TEST(Attributes, UnderlineAndStrikeFillTheirRows) {
  TestScreen screen;
  // Spaces have no ink of their own, so the red pixels come from the lines alone. 24 ends the
  // underline before the second cell, and the red carries over to it.
  screen.write("\x1b[4;31m \x1b[24;9m ");
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(screen.pixel(k, 7), 0x8000) << "underline, column " << k;
    EXPECT_EQ(screen.pixel(k, 6), 0x0000) << "above the underline, column " << k;
    EXPECT_EQ(screen.pixel(8 + k, 3), 0x8000) << "strike, column " << k;
    EXPECT_EQ(screen.pixel(8 + k, 7), 0x0000) << "below the strike, column " << k;
  }
  // A line under a space matches no glyph of the font; one through it is a line-drawing one.
  EXPECT_EQ(screen.lines()[0], "?\u2500");
}

TEST(Attributes, ScrollingBlanksTheNewRowInTheBackgroundOfTheMoment) {
  TestScreen screen;
  // The 50 letters leave a wrap pending on the last row. The blue paper is set before the y forces
  // that wrap, so the row the scroll opens is blue.
  screen.write("\x1b[29;0H" + repeat('x', 50) + "\x1b[44my");
  EXPECT_EQ(screen.lines()[28], repeat('x', 50));
  EXPECT_EQ(screen.inkAndPaper(0, 29, 'y').second, 0x0010);
  for (int x = 8; x < 400; ++x) ASSERT_EQ(screen.pixel(x, 29 * 8 + 4), 0x0010) << "x " << x;
}

TEST(Attributes, ClearsTakeTheCurrentColours) {
  TestScreen screen;
  screen.write("\x1b[43m\x1b[2J");
  EXPECT_EQ(screen.pixel(0, 0), 0x8400);
  EXPECT_EQ(screen.pixel(399, 239), 0x8400);
  // 2J has sent the cursor home, so the row that 2K repaints is the one pixel (0, 0) is in.
  screen.write("\x1b[7m\x1b[2K");
  EXPECT_EQ(screen.pixel(0, 0), 0xC618) << "reversed: the ink colour";
}

// --- The device --------------------------------------------------------------------------------

TEST(Device, WriteResults) {
  TestScreen screen;
  // A null buffer and a length of 0 both give -1, not 0; a good write gives its length.
  EXPECT_EQ(con_write(nullptr, 1, nullptr, 3), -1);
  EXPECT_EQ(con_write(nullptr, 1, "abc", 0), -1);
  EXPECT_EQ(con_write(nullptr, 1, "abc", 3), 3);
  EXPECT_STREQ(dotab_stdout.name, "con");
  EXPECT_EQ(dotab_stdout.write_r, con_write);
  EXPECT_EQ(dotab_stdout.read_r, nullptr);
  EXPECT_EQ(dotab_stdout.structSize, 0u);
}

// Every sequence kind, a cut-off one among them, split into two writes at every byte, leaves
// the same screen and state as one write.
TEST(Device, SequenceSplitAcrossTwoWritesAtEveryByte) {
  const std::string input =
      "ab\x1b[5;10Hc\x1b[31;1;44md\x1b[2A\x1b[3Ce\x1b[s\x1b[7;Hf\x1b[u\x1b[K\x1b[1J"
      "\x1b\x1bx\x1b[?1h\x1b[0m\x1b[22;4mg\x1b[99999999999B\x1b[;12fh\x1b[12;24m";
  TestScreen reference;
  reference.write(input);
  const std::vector<u16> expected = reference.frame;
  const PrintConsole expectedState = reference.con;

  // Runs from 1 to size - 1, so neither half is empty: con_write answers an empty write with -1.
  for (size_t cut = 1; cut < input.size(); ++cut) {
    TestScreen screen;
    screen.write(std::string_view(input).substr(0, cut));
    screen.write(std::string_view(input).substr(cut));
    ASSERT_EQ(screen.frame, expected) << "cut after byte " << cut;
    EXPECT_EQ(screen.con.cursorX, expectedState.cursorX) << "cut after byte " << cut;
    EXPECT_EQ(screen.con.cursorY, expectedState.cursorY) << "cut after byte " << cut;
    EXPECT_EQ(screen.con.fg, expectedState.fg) << "cut after byte " << cut;
    EXPECT_EQ(screen.con.bg, expectedState.bg) << "cut after byte " << cut;
    EXPECT_EQ(screen.con.flags, expectedState.flags) << "cut after byte " << cut;
  }
}

// The parser's state has to outlive the write: 3 and ;4H join into row 3, column 4. The last
// escape waits too, and the x that follows shows it began no sequence, so both are drawn, the
// escape as an arrow.
TEST(Device, CutOffSequenceIsFinishedByTheNextWrite) {
  TestScreen screen;
  screen.write("ab\x1b");
  screen.write("[3");
  screen.write(";4Hc\x1b");
  screen.write("x");
  EXPECT_EQ(screen.nonBlankRows(), (Rows{{0, "ab"}, {3, "    c\u2190x"}}));
}

// --- The hook, and the flushes -------------------------------------------------------------------

std::vector<int> gHooked;

// The hook is a plain function, so it keeps what it sees in a global. Returning true tells the
// console that the character is dealt with: it is not drawn and does not move the cursor.
bool swallowAll(void*, int c) {
  gHooked.push_back(c);
  return true;
}

bool swallowX(void*, int c) {
  return c == 'x';
}

TEST(Hook, SwallowingEverythingStopsDrawingAndMoves) {
  TestScreen screen;
  screen.con.PrintChar = swallowAll;
  gHooked.clear();
  screen.write("a\0b\n\x1b[2;3H\x1b[K"s);
  EXPECT_EQ(screen.nonBlankRows(), Rows{});
  // Sequences still move the cursor; characters, clears among them, do not.
  EXPECT_EQ(screen.con.cursorX, 3);
  EXPECT_EQ(screen.con.cursorY, 2);
  std::vector<int> expected = {'a', 'b', '\n'};
  // The clear runs from column 3 to column 49, which makes 50 - 3 = 47 spaces.
  expected.insert(expected.end(), 47, ' ');
  EXPECT_EQ(gHooked, expected) << "NUL is not passed on; the clear's spaces are";
}

TEST(Hook, SwallowingSomeCharacters) {
  TestScreen screen;
  screen.con.PrintChar = swallowX;
  screen.write("axbx");
  EXPECT_EQ(screen.nonBlankRows(), (Rows{{0, "ab"}}));
  EXPECT_EQ(screen.con.cursorX, 2);
}

int gFlushes;
const std::vector<u16>* gFlushedFrame;
std::vector<u16> gFrameAtFlush;

// Returning false lets the console draw as usual. The hook is there for its side effect: with one
// set, the console works byte at a time and flushes accordingly.
bool passEverything(void*, int) {
  return false;
}

struct FlushCase {
  const char* name;
  std::string input;
  int batched;      // flushes of the write as it is
  int byteAtATime;  // with a hook that passes every character on
};

void PrintTo(const FlushCase& c, std::ostream* os) {
  *os << c.name;
}

class Flushes : public testing::TestWithParam<FlushCase> {};

// A write flushes once, after its last change, where anything in it (a line feed, a carriage
// return, a clear, a scroll) asks for it; byte at a time (with a hook), at each of them, and
// what follows the last one waits for the next.
TEST_P(Flushes, Count) {
  for (const bool hooked : {false, true}) {
    TestScreen screen;
    if (hooked) screen.con.PrintChar = passEverything;
    gFlushes = 0;
    gFlushedFrame = &screen.frame;
    gConsoleFlush = [] {
      gFlushes++;
      gFrameAtFlush = *gFlushedFrame;
    };
    screen.write(GetParam().input);
    EXPECT_EQ(gFlushes, hooked ? GetParam().byteAtATime : GetParam().batched)
        << "hooked " << hooked;
    // Left out for the hooked run, where text after the last flush may still be waiting, and when
    // nothing was flushed, since the copied frame would then not be this run's.
    if (!hooked && gFlushes > 0) {
      EXPECT_EQ(gFrameAtFlush, screen.frame) << "a change after the flush";
    }
  }
}

// The hooked counts add up from the steps: a line feed flushes once and the scroll it causes once
// more, so two line feeds on the last row give 4, while a wrap that scrolls gives 1. A clear with
// one parameter byte it does not know changes nothing but still flushes; with two parameter bytes
// it does not even flush.
INSTANTIATE_TEST_SUITE_P(
    Console, Flushes,
    testing::Values(FlushCase{"PlainText", "abc\t\b", 0, 0},
                    FlushCase{"CarriageReturn", "a\r", 1, 1}, FlushCase{"LineFeed", "a\n", 1, 1},
                    FlushCase{"LineFeedThatScrolls", "\x1b[29;0H\n", 1, 2},
                    FlushCase{"LinesThatScroll", "\x1b[29;0Ha\nb\nc", 1, 4},
                    FlushCase{"WrapThatScrolls", "\x1b[29;0H" + repeat('a', 51), 1, 1},
                    FlushCase{"Clears", "\x1b[J\x1b[1J\x1b[2J\x1b[K\x1b[1K\x1b[2K", 1, 6},
                    FlushCase{"ClearWithAnotherByteOnlyFlushes", "\x1b[;J\x1b[5K", 1, 2},
                    FlushCase{"LongClearDoesNotFlush", "\x1b[12J\x1b[;;K", 0, 0}));

// --- Windows -----------------------------------------------------------------------------------

TEST(Window, DrawsAndScrollsInsideItOnly) {
  TestScreen screen;
  // A colour that no cell drawn here has, so a pixel the console touches outside the window shows.
  std::fill(screen.frame.begin(), screen.frame.end(), 0x1234);
  screen.con.windowX = 2;
  screen.con.windowY = 1;
  screen.con.windowWidth = 5;
  screen.con.windowHeight = 3;
  // The window is 5 x 3 cells. The line feed after 3 scrolls the 1 away, and the 9 wraps from the
  // last row and scrolls the 2 away, leaving 3, 45678 and 90. The position is clamped to the
  // window's last cell, where the ! leaves a wrap pending and so does not scroll.
  screen.write("\x1b[2J1\n2\n3\n4567890\x1b[99;99H\x1b[1;44m!");
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 240; ++y) {
      const bool inside = x >= 16 && x < 56 && y >= 8 && y < 32;
      if (!inside) {
        ASSERT_EQ(screen.pixel(x, y), 0x1234) << "x " << x << " y " << y;
      }
    }
  }
  const auto lines = screen.lines();
  EXPECT_EQ(lines[1], "  3");
  EXPECT_EQ(lines[2], "  45678");
  EXPECT_EQ(lines[3], "  90  !");
}

// Windows the record asks for that do not fit the screen: each is cut down to the part on the
// screen the console draws on (the lower screen's 40 x 30 cells when its buffer is the lower
// screen's), and clearing, printing and scrolling in it change nothing outside that part.
struct FitCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool lowerScreen;
  int consoleWidth;
  int x, y, width, height;  // as stored
  int fitX, fitY, fitWidth, fitHeight;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowFit : public testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, IsCutDownToTheScreen) {
  const FitCase& f = GetParam();
  quill::test::ConsoleCase c;
  c.lowerScreen = f.lowerScreen;
  c.setup = defaultConsole;
  c.setup.consoleWidth = f.consoleWidth;
  c.setup.windowX = f.x;
  c.setup.windowY = f.y;
  c.setup.windowWidth = f.width;
  c.setup.windowHeight = f.height;
  // 2000 letters overfill even the largest window, 50 x 30 = 1500 cells, and 40 line feeds
  // outnumber its 30 rows, so wrapping and scrolling both happen at every size. The jump to the
  // last cell and the clear up to it then reach the window's far corner.
  c.writes = {"\x1b[44m\x1b[2J" + repeat('w', 2000) + repeat('\n', 40) + "\x1b[99;99Hz\x1b[1J"};
  const quill::test::ConsoleRun run = quill::test::runConsole(c, false);
  const PrintConsole& con = run.states.back();
  EXPECT_EQ(con.windowX, f.fitX);
  EXPECT_EQ(con.windowY, f.fitY);
  EXPECT_EQ(con.windowWidth, f.fitWidth);
  EXPECT_EQ(con.windowHeight, f.fitHeight);
  EXPECT_EQ(quill::test::changesOutsideWindow(run, con, f.lowerScreen), "");
  EXPECT_EQ(quill::test::compareWithByteAtATime(c), "");
}

// Close below the largest int, so turning it into pixels (times 8) or adding 16 to it overflows;
// the fit has to limit the size before such a step.
constexpr int kHuge = 0x7FFFFFF0;

// The origin is brought onto the screen and the size is cut to what remains: 10 columns from
// column 45 leave 5 of 50, and a huge origin becomes the last cell with a size of 1 x 1. A
// negative origin moves to 0 and the size stays 20 x 10, not shortened by the part that lay
// outside. A size of 0 or less becomes 1. The width is limited by the smaller of consoleWidth and
// the screen, as 20 and 60 columns on the upper screen show.
INSTANTIATE_TEST_SUITE_P(
    Console, WindowFit,
    testing::Values(FitCase{"TooWide", false, 50, 0, 0, kHuge, 30, 0, 0, 50, 30},
                    FitCase{"TooTall", false, 50, 0, 0, 50, kHuge, 0, 0, 50, 30},
                    FitCase{"PastTheRightAndBottomEdges", false, 50, 45, 25, 10, 10, 45, 25, 5, 5},
                    FitCase{"NegativeOrigin", false, 50, -5, -3, 20, 10, 0, 0, 20, 10},
                    FitCase{"HugeOrigin", false, 50, INT32_MAX, INT32_MAX, 10, 10, 49, 29, 1, 1},
                    FitCase{"EmptyOrNegativeSize", false, 50, 3, 3, -4, 0, 3, 3, 1, 1},
                    FitCase{"ConsoleNarrowerThanTheScreen", false, 20, 0, 0, 50, 30, 0, 0, 20, 30},
                    FitCase{"ConsoleWiderThanTheUpperScreen", false, 60, 0, 0, 60, 30, 0, 0, 50,
                            30},
                    FitCase{"LowerScreenGivenFiftyColumns", true, 50, 0, 0, 50, 30, 0, 0, 40, 30},
                    FitCase{"LowerScreenOriginPastItsEdge", true, 40, 45, 0, 5, 30, 39, 0, 1, 30},
                    FitCase{"LowerScreenTooWide", true, 40, 10, 5, kHuge, kHuge, 10, 5, 30, 25}),
    [](const auto& info) { return info.param.name; });

// The console's other operations fit the window as a write does before they walk it.
TEST(WindowFit, DirectCallsFitTheWindowToo) {
  TestScreen screen;
  const std::vector<void (*)()> calls = {[] { consoleCls('2'); }, [] { consoleClearLine('2'); },
                                         [] { consolePrintChar('x'); }};
  for (auto call : calls) {
    // Spoilt again before each call, as the call before has put the fitted window into the record.
    screen.con.windowX = -1;
    screen.con.windowWidth = kHuge;
    screen.con.windowHeight = kHuge;
    call();
    EXPECT_EQ(screen.con.windowX, 0);
    EXPECT_EQ(screen.con.windowWidth, 50);
    EXPECT_EQ(screen.con.windowHeight, 30);
  }
}

// consoleDrawChar takes the record as it is at each call: fields written straight into it
// between two glyphs count.
TEST(WindowFit, EveryGlyphTakesTheRecordAsItIsThen) {
  TestScreen screen;
  consoleDrawChar('a');
  EXPECT_EQ(screen.inkAndPaper(0, 0, 'a').first, 0xC618);
  screen.con.fg = 1;
  consoleDrawChar('a');
  EXPECT_EQ(screen.inkAndPaper(0, 0, 'a').first, 0x8000) << "a colour set in the record";
  // A write would pull an origin past the edge back to the last column, as the HugeOrigin case
  // shows; a glyph drawn directly is dropped instead.
  screen.con.windowX = 50;
  consoleDrawChar('b');
  EXPECT_EQ(screen.lines()[0], "a") << "a window moved off the screen draws nothing";
  screen.con.windowX = 0;
  std::vector<u16> other(TestScreen::kPixels);
  screen.con.frameBuffer = other.data();
  consoleDrawChar('c');
  EXPECT_EQ(screen.lines()[0], "a") << "another buffer is drawn on instead";
  EXPECT_NE(std::count(other.begin(), other.end(), 0x8000), 0);

  // A window that fits the upper screen but not the lower one, whose buffer is put in place.
  std::vector<u16> lower(TestScreen::kPixels);
  // Makes this buffer known as the lower screen's, 40 x 30 cells; the console tells its screen by
  // the buffer it draws on.
  consoleRecordScreen(GFX_BOTTOM, lower.data(), {40, 30});
  screen.con.frameBuffer = screen.frame.data();
  // Columns 45 to 49 exist on the upper screen alone. The first d is drawn there, so that a fit
  // remembered from it would show as pixels in the lower buffer.
  screen.con.windowX = 45;
  screen.con.windowWidth = 5;
  consoleDrawChar('d');
  screen.con.frameBuffer = lower.data();
  consoleDrawChar('d');
  EXPECT_EQ(std::count(lower.begin(), lower.end(), 0), lower.size())
      << "the lower screen's 40 columns end before the window";
  // The record must not keep pointing at a vector that is about to be destroyed.
  consoleRecordScreen(GFX_BOTTOM, nullptr, {0, 0});
}

// --- The font ----------------------------------------------------------------------------------

TEST(Font, GlyphsOfTheTouchDisplay) {
  const std::vector<std::pair<char, std::vector<u8>>> glyphs = {
      {'X', {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x00}},
      {'Y', {0xC3, 0x66, 0x3C, 0x18, 0x18, 0x18, 0x18, 0x00}},
      {':', {0x00, 0x0C, 0x0C, 0x00, 0x00, 0x0C, 0x0C, 0x00}},
      {'0', {0x1E, 0x33, 0x37, 0x3F, 0x3B, 0x33, 0x1E, 0x00}},
      {'1', {0x0C, 0x1C, 0x3C, 0x0C, 0x0C, 0x0C, 0x0C, 0x00}},
      {'2', {0x1E, 0x33, 0x03, 0x06, 0x0C, 0x18, 0x3F, 0x00}},
      {'3', {0x1E, 0x33, 0x03, 0x0E, 0x03, 0x33, 0x1E, 0x00}},
      {'4', {0x0E, 0x1E, 0x36, 0x66, 0x7F, 0x06, 0x06, 0x00}},
      {'5', {0x3F, 0x30, 0x3E, 0x03, 0x03, 0x33, 0x1E, 0x00}},
      {'6', {0x0E, 0x18, 0x30, 0x3E, 0x33, 0x33, 0x1E, 0x00}},
      {'7', {0x3F, 0x03, 0x03, 0x06, 0x0C, 0x0C, 0x0C, 0x00}},
      {'8', {0x1E, 0x33, 0x33, 0x1E, 0x33, 0x33, 0x1E, 0x00}},
      {'9', {0x1E, 0x33, 0x33, 0x1F, 0x03, 0x06, 0x1C, 0x00}},
  };
  for (const auto& [c, rows] : glyphs) {
    // Eight bytes per glyph, indexed by character code: X is 88, so it starts at byte 704.
    const u8* g = default_font_bin + 8 * static_cast<unsigned char>(c);
    EXPECT_EQ(std::vector<u8>(g, g + 8), rows) << "glyph " << c;
  }
}

// A cell drawn again must show what it would show drawn for the first time, whatever was drawn
// there before: another pen, another font, or the same font changed in place.
TEST(Font, EveryRedrawingShowsTheFontAndPenOfTheMoment) {
  TestScreen screen;
  // The built-in font with another 'A', so that both fonts' 'A' is glyph number 65.
  std::vector<u8> own(default_font_bin, default_font_bin + 256 * 8);
  // None of the eight products i * 37 matches 0x5A in its low byte, so every row of this A differs
  // from the built-in one.
  for (int i = 0; i < 8; ++i) own['A' * 8 + i] ^= static_cast<u8>(0x5A ^ (i * 37));
  struct Step {
    const char* name;
    std::string sequence;  // written before the character
    ConsoleFont font;
    u8 changeInPlace;  // XORed into a row of the own font's 'A' first (0: no change)
  };
  const ConsoleFont builtIn = screen.con.font;
  // Holds a pointer into `own`, so the vector may be written to but must not grow.
  const ConsoleFont ownFont{own.data(), 0, 256};
  // The order matters, for each step draws over the one before. The two in-place changes keep the
  // font's address and glyph number and alter the bytes alone, which a check on pointer and number
  // would miss; the second XOR with 0xFF restores the row.
  const std::vector<Step> steps = {
      {"default", "", builtIn, 0},
      {"again", "", builtIn, 0},
      {"red", "\x1b[31m", builtIn, 0},
      {"red on blue", "\x1b[44m", builtIn, 0},
      {"underlined", "\x1b[4m", builtIn, 0},
      {"struck through", "\x1b[24;9m", builtIn, 0},
      {"reversed", "\x1b[0;7m", builtIn, 0},
      {"own font", "\x1b[0m", ownFont, 0},
      {"own font changed in place", "", ownFont, 0xFF},
      {"own font changed back", "", ownFont, 0xFF},
      {"own font underlined", "\x1b[4m", ownFont, 0},
      {"built-in font again", "", builtIn, 0},
  };
  for (const Step& step : steps) {
    own['A' * 8 + 2] ^= step.changeInPlace;
    screen.write(step.sequence);
    screen.con.font = step.font;
    screen.write("\x1b[0;0HA");
    const u8* rows = step.font.gfx + 8 * ('A' - step.font.asciiOffset);
    const int ink = (screen.con.fg & 7) + (screen.con.flags & CONATTR_BOLD ? 8 : 0);
    const int paper = screen.con.bg & 7;
    const bool reverse = screen.con.flags & CONATTR_REVERSE;
    for (int y = 0; y < 8; ++y) {
      const bool line = (y == 7 && screen.con.flags & CONATTR_UNDERLINE) ||
                        (y == 3 && screen.con.flags & CONATTR_STRIKE);
      for (int x = 0; x < 8; ++x) {
        const bool set = line || (rows[y] & (0x80 >> x));
        // The comparison is an exclusive or: reversed, a set pixel takes the paper and an unset
        // one the ink. Lines count as set, so they are reversed with the glyph.
        const u16 expected = colorTable[set != reverse ? ink : paper];
        ASSERT_EQ(screen.pixel(x, y), expected) << step.name << ": pixel " << x << ", " << y;
      }
    }
  }
}

TEST(Font, CodePage437Landmarks) {
  auto glyph = [](int code) {
    return std::vector<u8>(default_font_bin + 8 * code, default_font_bin + 8 * code + 8);
  };
  const std::vector<u8> blank(8, 0x00), full(8, 0xFF);
  EXPECT_EQ(glyph(0x00), blank);
  EXPECT_EQ(glyph(0x20), blank);
  EXPECT_EQ(glyph(0xFF), blank);
  EXPECT_EQ(glyph(0xDB), full) << "full block";
  EXPECT_NE(glyph(0x01), blank) << "face";
  // The three shades are distinct and grow darker.
  auto ink = [&](int code) {
    // Counts set pixels out of 64, so the darkest shade still has to leave some paper visible.
    int n = 0;
    for (u8 row : glyph(code)) n += __builtin_popcount(row);
    return n;
  };
  EXPECT_LT(ink(0xB0), ink(0xB1));
  EXPECT_LT(ink(0xB1), ink(0xB2));
  EXPECT_LT(ink(0xB2), 64);
  // Every printable ASCII character has a shape of its own, so a screen reads back.
  for (int a = 0x21; a < 0x7F; ++a)
    for (int b = a + 1; b < 0x7F; ++b) EXPECT_NE(glyph(a), glyph(b)) << a << " and " << b;
}

}  // namespace
