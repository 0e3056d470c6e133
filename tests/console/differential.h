// The console's two ways through con_write, held against each other: a console without a hook
// draws runs of characters at once and defers its scrolls to the end of each write, while one
// whose hook passes every character on prints byte at a time through consolePrintChar, as the
// console is defined to. The same writes on the same setup must leave the same pixels and the
// same state. Shared by the differential test and the console fuzz target.
#pragma once

#include <3ds/console.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "source/console/console_internal.h"

namespace quill::test {

// Memory around the screen, so that a write past it shows as a difference too.
constexpr int kGuardPixels = 2048;

struct ConsoleCase {
  // The record to start from: window, console size, cursor, tab size, colours, font. Its
  // buffer and hook are set for each run.
  PrintConsole setup;
  // The buffer is the lower screen's (320 x 240, recorded as consoleInit would), else a
  // 400 x 240 buffer of the caller's own.
  bool lowerScreen = false;
  std::vector<std::string> writes;
};

struct ConsoleRun {
  std::vector<u16> memory;           // guard, screen, guard
  std::vector<PrintConsole> states;  // the record after each write
  bool allTaken = true;              // every write returned its length
};

inline bool passEveryCharacter(void*, int) {
  return false;
}

// The pixels start as a pattern no two rows share, so that a row drawn, moved or left in the
// wrong place shows.
inline const std::vector<u16>& initialMemory(bool lowerScreen) {
  static const auto pattern = [](int columns) {
    std::vector<u16> memory(kGuardPixels + columns * 240 + kGuardPixels);
    for (size_t i = 0; i < memory.size(); ++i)
      memory[i] = static_cast<u16>((i * 2654435761u) >> 13);
    return memory;
  };
  static const std::vector<u16> upper = pattern(400), lower = pattern(320);
  return lowerScreen ? lower : upper;
}

inline ConsoleRun runConsole(const ConsoleCase& c, bool byteAtATime) {
  ConsoleRun run;
  run.memory = initialMemory(c.lowerScreen);
  PrintConsole con = c.setup;
  con.frameBuffer = run.memory.data() + kGuardPixels;
  con.PrintChar = byteAtATime ? passEveryCharacter : nullptr;
  if (c.lowerScreen) consoleRecordScreen(GFX_BOTTOM, con.frameBuffer, {40, 30});
  PrintConsole* const saved = currentConsole;
  currentConsole = &con;
  consoleResetParser();
  for (const std::string& w : c.writes) {
    const ssize_t written = con_write(nullptr, 1, w.data(), w.size());
    run.allTaken = run.allTaken && written == static_cast<ssize_t>(w.size());
    run.states.push_back(con);
  }
  consoleResetParser();
  currentConsole = saved;
  if (c.lowerScreen) consoleRecordScreen(GFX_BOTTOM, nullptr, {});
  return run;
}

// Empty when the two runs agree, else the first difference.
inline std::string firstDifference(const ConsoleRun& fast, const ConsoleRun& slow) {
  char text[160];
  for (size_t w = 0; w < fast.states.size(); ++w) {
    const PrintConsole& a = fast.states[w];
    const PrintConsole& b = slow.states[w];
    const int fa[] = {a.cursorX, a.cursorY, a.prevCursorX, a.prevCursorY,
                      a.windowX, a.windowY, a.windowWidth, a.windowHeight,
                      a.fg,      a.bg,      a.flags};
    const int fb[] = {b.cursorX, b.cursorY, b.prevCursorX, b.prevCursorY,
                      b.windowX, b.windowY, b.windowWidth, b.windowHeight,
                      b.fg,      b.bg,      b.flags};
    static const char* const names[] = {"cursorX", "cursorY", "prevCursorX", "prevCursorY",
                                        "windowX", "windowY", "windowWidth", "windowHeight",
                                        "fg",      "bg",      "flags"};
    for (size_t i = 0; i < sizeof fa / sizeof fa[0]; ++i) {
      if (fa[i] != fb[i]) {
        std::snprintf(text, sizeof text, "after write %zu: %s is %d, byte at a time %d", w,
                      names[i], fa[i], fb[i]);
        return text;
      }
    }
  }
  if (fast.memory == slow.memory) return {};
  for (size_t i = 0; i < fast.memory.size(); ++i) {
    if (fast.memory[i] == slow.memory[i]) continue;
    const long pixel = static_cast<long>(i) - kGuardPixels;
    std::snprintf(text, sizeof text,
                  "element %ld (screen x %ld, y %ld) is %#06x, byte at a time %#06x", pixel,
                  pixel / 240, 239 - pixel % 240, fast.memory[i], slow.memory[i]);
    return text;
  }
  return {};
}

// Empty when no pixel outside `con`'s window and none of the guard memory differs from how the
// run started, else what did. Column by column: everything but the window's part of the
// columns it spans.
inline std::string changesOutsideWindow(const ConsoleRun& run, const PrintConsole& con,
                                        bool lowerScreen) {
  const std::vector<u16>& before = initialMemory(lowerScreen);
  const auto same = [&](size_t from, size_t to) {
    return std::equal(run.memory.begin() + from, run.memory.begin() + to, before.begin() + from);
  };
  const size_t screenEnd = run.memory.size() - kGuardPixels;
  if (!same(0, kGuardPixels) || !same(screenEnd, run.memory.size())) return "a guard pixel changed";
  for (size_t x = 0; kGuardPixels + 240 * x < screenEnd; ++x) {
    const size_t column = kGuardPixels + 240 * x;
    const bool spanned = x >= 8u * con.windowX && x < 8u * (con.windowX + con.windowWidth);
    // The window's rows are elements 240 - 8 * (windowY + windowHeight) to 239 - 8 * windowY.
    const size_t low = spanned ? 240 - 8 * (con.windowY + con.windowHeight) : 240;
    const size_t high = spanned ? 240 - 8 * con.windowY : 240;
    if (!same(column, column + low) || !same(column + high, column + 240))
      return "a pixel outside the window changed, in screen column " + std::to_string(x);
  }
  return {};
}

inline std::string compareWithByteAtATime(const ConsoleCase& c) {
  return firstDifference(runConsole(c, false), runConsole(c, true));
}

}  // namespace quill::test
