// A console on a framebuffer of the test's own, of the upper screen's size, and what the
// screen shows read back as text and colours.
#pragma once

#include <3ds/console.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::test {

class TestScreen {
 public:
  static constexpr int kColumns = 50;
  static constexpr int kRows = 30;
  static constexpr int kPixels = kColumns * 8 * 240;

  // A 50 x 30 console with the default settings, cleared, made the current console, and the
  // parser without a pending sequence.
  TestScreen();
  ~TestScreen();
  TestScreen(const TestScreen&) = delete;
  TestScreen& operator=(const TestScreen&) = delete;

  ssize_t write(std::string_view bytes) {
    return con_write(nullptr, 1, bytes.data(), bytes.size());
  }

  // The screen's lines read as text (trailing spaces trimmed).
  std::vector<std::string> lines() const;
  // Rows that are not blank, with their text.
  std::vector<std::pair<int, std::string>> nonBlankRows() const;

  // Screen pixel (x, y), x from the left, y from the top.
  u16 pixel(int x, int y) const { return frame[x * 240 + 239 - y]; }
  // The colours of the cell where `c` was drawn: at one of the glyph's set pixels and at one
  // of its clear ones.
  std::pair<u16, u16> inkAndPaper(int column, int row, unsigned char c) const;

  PrintConsole con;
  std::vector<u16> frame;
};

}  // namespace quill::test
