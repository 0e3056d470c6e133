// The console's calls beyond printing: clearing, moving the window, the defaults, another font,
// and where standard error goes (consoleDebugInit).
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/console/screen.h"
#include "tests/support/guest.h"

namespace {

using quill::test::TestScreen;

TEST(ConsoleCalls, SetWindowMovesTheCursorAndClearActsOnTheWindowOnly) {
  TestScreen screen;
  screen.write("abcdefgh\nijklmnop\nqrstuvwx");
  // Columns 2 to 5 of rows 1 and 2. The cursor counts from the window's corner, so the X written
  // at (0, 0) lands in the screen's column 2, over the k.
  consoleSetWindow(&screen.con, 2, 1, 4, 2);
  EXPECT_EQ(screen.con.cursorX, 0);
  EXPECT_EQ(screen.con.cursorY, 0);
  EXPECT_EQ(screen.lines()[1], "ijklmnop") << "moving the window draws nothing";
  screen.write("X");
  EXPECT_EQ(screen.lines()[1], "ijXlmnop");
  // Blanks the window's eight cells, the X among them, and sends the cursor back to the window's
  // corner.
  consoleClear();
  const std::vector<std::string> lines = screen.lines();
  EXPECT_EQ(lines[0], "abcdefgh");
  EXPECT_EQ(lines[1], "ij    op");
  EXPECT_EQ(lines[2], "qr    wx");
  EXPECT_EQ(screen.con.cursorX, 0);
  EXPECT_EQ(screen.con.cursorY, 0);
  // A null console is the current one.
  consoleSetWindow(nullptr, 0, 0, 50, 30);
  EXPECT_EQ(screen.con.windowWidth, 50);
}

TEST(ConsoleCalls, GetDefaultHandsOutAFreshCopyOfTheDefaults) {
  PrintConsole* first = consoleGetDefault();
  EXPECT_EQ(std::memcmp(first, &defaultConsole, sizeof defaultConsole), 0);
  first->fg = 3;
  first->windowWidth = 7;
  // Both pointers may name the same record, so the comparison is with defaultConsole and not with
  // what `first` holds now.
  PrintConsole* again = consoleGetDefault();
  EXPECT_EQ(again->fg, defaultConsole.fg);
  EXPECT_EQ(again->windowWidth, defaultConsole.windowWidth);
}

TEST(ConsoleCalls, SetFontDrawsWhatComesNextWithIt) {
  TestScreen screen;
  // One glyph, code 'A', drawn with the built-in 'B'.
  ConsoleFont font = {default_font_bin + 8 * 'B', 'A', 1};
  screen.write("A");
  consoleSetFont(&screen.con, &font);
  screen.write("A");
  // 'C' is outside the font: its cell is left as it was.
  screen.write("C");
  EXPECT_EQ(screen.lines()[0], "AB") << "what was on the screen stays";
  // Null for both: the current console gets the built-in font back.
  consoleSetFont(nullptr, nullptr);
  EXPECT_EQ(screen.con.font.gfx, default_font_bin);
  EXPECT_EQ(screen.con.font.numChars, 256);
  // Lands in column 3: the A, the B and the undrawn C took columns 0 to 2.
  screen.write("A");
  EXPECT_EQ(screen.lines()[0], "AB A") << "'C' moved the cursor past its cell";
}

TEST(ConsoleCalls, DebugInitSendsStandardErrorWhereAsked) {
  std::vector<std::string> debug;
  quill::sim::RunOptions options;
  options.debugOutput = &debug;
  std::string devices;
  auto result = quill::test::runGuest(options, [&](int, char**) {
    consoleDebugInit(debugDevice_SVC);
    fputs("to the kernel", stderr);
    // The name is read right after each switch, as the slot holds one device at a time.
    devices += devoptab_list[STD_ERR]->name;
    consoleDebugInit(debugDevice_NULL);
    fputs("to nowhere", stderr);
    devices += std::string(" ") + devoptab_list[STD_ERR]->name;
    consoleDebugInit(debugDevice_CONSOLE);
    devices += std::string(" ") + devoptab_list[STD_ERR]->name;
    return 0;
  });
  // Checked first, since a run cut short would leave both records incomplete.
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  // One entry shows both that the first device delivers and that the null one passes nothing on.
  EXPECT_EQ(debug, std::vector<std::string>{"to the kernel"});
  EXPECT_EQ(devices, "svc null con");
}

}  // namespace
