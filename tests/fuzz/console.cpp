// Feeds arbitrary bytes, cut into arbitrary writes, to the console device on a console whose
// window (also picked by the input) is smaller than the screen, over a framebuffer with guard
// memory on both sides. After every write the write took all its bytes and the cursor is where
// the console can keep it; at the end no pixel outside the window's cells has changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "source/console/console_internal.h"

namespace {

constexpr int kScreenPixels = 400 * 240;
constexpr int kGuardPixels = 4096;
// No colour of the console's palette.
constexpr u16 kUntouched = 0xA5A5;

[[noreturn]] void fail(const char* what, size_t write) {
  std::fprintf(stderr, "after write %zu: %s\n", write, what);
  std::abort();
}

// The guards and the screen, 4-byte aligned as framebuffers are.
alignas(4) u16 gMemory[kGuardPixels + kScreenPixels + kGuardPixels];

bool insideWindow(const PrintConsole& con, int pixel) {
  const int x = pixel / 240;
  const int y = 239 - pixel % 240;
  return x >= 8 * con.windowX && x < 8 * (con.windowX + con.windowWidth) && y >= 8 * con.windowY &&
         y < 8 * (con.windowY + con.windowHeight);
}

// Nothing puts a pixel outside the window back, so one look at the end finds any write there.
void checkPixels(const PrintConsole& con) {
  for (int i = 0; i < kGuardPixels; ++i) {
    if (gMemory[i] != kUntouched || gMemory[kGuardPixels + kScreenPixels + i] != kUntouched)
      fail("a guard pixel changed", 0);
  }
  const u16* screen = gMemory + kGuardPixels;
  for (int i = 0; i < kScreenPixels; ++i) {
    if (screen[i] != kUntouched && !insideWindow(con, i))
      fail("a pixel outside the window changed", 0);
  }
}

void checkCursor(const PrintConsole& con, size_t write) {
  const int tab = con.tabSize > 0 ? con.tabSize : 1;
  if (con.cursorY < 0 || con.cursorY >= con.windowHeight) fail("cursor row outside", write);
  if (con.cursorX < 0 || con.cursorX >= con.windowWidth + tab) fail("cursor column", write);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  PrintConsole con = defaultConsole;
  con.consoleWidth = 50;
  con.frameBuffer = gMemory + kGuardPixels;
  con.windowX = input.ConsumeIntegralInRange(0, 48);
  con.windowY = input.ConsumeIntegralInRange(0, 28);
  con.windowWidth = input.ConsumeIntegralInRange(1, 49 - con.windowX);
  con.windowHeight = input.ConsumeIntegralInRange(1, 29 - con.windowY);
  con.tabSize = input.ConsumeIntegralInRange(0, 9);
  for (u16& p : gMemory) p = kUntouched;
  currentConsole = &con;
  consoleResetParser();

  for (size_t write = 0; input.remaining_bytes() > 0; ++write) {
    const std::vector<char> bytes =
        input.ConsumeBytes<char>(input.ConsumeIntegralInRange<size_t>(0, 64));
    const ssize_t written = con_write(nullptr, 1, bytes.data(), bytes.size());
    if (written != (bytes.empty() ? -1 : static_cast<ssize_t>(bytes.size())))
      fail("the write did not report its length", write);
    checkCursor(con, write);
  }
  checkPixels(con);
  return 0;
}
