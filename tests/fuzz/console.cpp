// Feeds arbitrary bytes, cut into arbitrary writes, to the console device twice: as it is, and
// byte at a time (a hook that passes every character on), on the same setup picked by the
// input: a window anywhere (also larger than the screen, or off it), the upper screen's size or
// the lower screen's buffer, a cursor anywhere, a font without some glyphs, any attributes. The
// two runs must leave the same pixels and state after every write (differential.h). On the run
// as it is, every write takes all its bytes, the cursor stays where the console can keep it,
// and no pixel outside the window's cells, nor in the guard memory around the screen, changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/console/differential.h"

namespace {

using quill::test::ConsoleCase;
using quill::test::ConsoleRun;
using quill::test::kGuardPixels;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void checkCursor(const PrintConsole& con, size_t write) {
  const int tab = con.tabSize > 0 ? con.tabSize : 1;
  if (con.cursorY < 0 || con.cursorY >= con.windowHeight)
    fail("after write " + std::to_string(write) + ": cursor row outside the window");
  if (con.cursorX < 0 || con.cursorX >= con.windowWidth + tab)
    fail("after write " + std::to_string(write) + ": cursor column outside the window");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  ConsoleCase c;
  PrintConsole& con = c.setup;
  con = defaultConsole;
  con.consoleWidth = 50;
  // A window on the upper screen first, then what may put it elsewhere.
  con.windowX = input.ConsumeIntegralInRange(0, 48);
  con.windowY = input.ConsumeIntegralInRange(0, 28);
  con.windowWidth = input.ConsumeIntegralInRange(1, 49 - con.windowX);
  con.windowHeight = input.ConsumeIntegralInRange(1, 29 - con.windowY);
  con.tabSize = input.ConsumeIntegralInRange(0, 9);
  c.lowerScreen = input.ConsumeBool();
  if (c.lowerScreen) con.consoleWidth = 40;
  if (input.ConsumeBool()) {
    con.windowX = input.ConsumeIntegral<int>();
    con.windowY = input.ConsumeIntegral<int>();
    con.windowWidth = input.ConsumeIntegral<int>();
    con.windowHeight = input.ConsumeIntegral<int>();
    con.consoleWidth = input.ConsumeIntegralInRange(-1, 60);
    con.consoleHeight = input.ConsumeIntegralInRange(-1, 40);
  }
  // A cursor outside the window may stay there; the cursor checks hold from inside it.
  const bool cursorAnywhere = input.ConsumeBool();
  if (cursorAnywhere) {
    con.cursorX = input.ConsumeIntegralInRange(-4, 60);
    con.cursorY = input.ConsumeIntegralInRange(-4, 40);
  }
  con.fg = input.ConsumeIntegralInRange(0, 7);
  con.bg = input.ConsumeIntegralInRange(0, 7);
  con.flags = input.ConsumeIntegralInRange(0, 0x1FF);
  con.font.asciiOffset = input.ConsumeIntegralInRange<u16>(0, 64);
  con.font.numChars = input.ConsumeIntegralInRange<u16>(0, 256 - con.font.asciiOffset);

  while (input.remaining_bytes() > 0) {
    c.writes.push_back(input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 64)));
    if (c.writes.back().empty()) c.writes.pop_back();
  }

  const ConsoleRun run = quill::test::runConsole(c, false);
  if (std::string d = firstDifference(run, quill::test::runConsole(c, true)); !d.empty())
    fail("not as byte at a time: " + d);
  if (!run.allTaken) fail("a write did not report its length");
  if (run.states.empty()) return 0;
  if (!cursorAnywhere)
    for (size_t w = 0; w < run.states.size(); ++w) checkCursor(run.states[w], w);
  // Nothing puts a pixel outside the window back, so one look at the end finds any write there.
  if (std::string e = changesOutsideWindow(run, run.states.back(), c.lowerScreen); !e.empty())
    fail(e);
  return 0;
}
