// Reading text off a screen: every 8x8 cell matched against the console's built-in font, as a
// person reads the console's output from the picture, whatever colours it was drawn in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quill::sim {

// The colour of the pixel at screen column x, row y (0, 0 the top-left), in any encoding:
// colours are only compared with each other.
using PixelAt = std::function<uint32_t(int x, int y)>;

// What a cell shows: the font's code of the glyph drawn there in some two colours, 0x20 for a
// cell of one colour, or -1 when it matches no glyph.
int readCell(const PixelAt& pixel, int column, int row);

// The cells of `rows` lines of `columns` cells, each line as UTF-8 text with its trailing
// spaces trimmed: a cell's code stands for its code page 437 character, and a cell that
// matches no glyph reads "?".
std::vector<std::string> readScreenText(const PixelAt& pixel, int columns, int rows);

class Display;
enum class Screen;

// A screen's last frame read as text, each line ended by a newline: 30 lines of 50 cells on
// the upper screen, of 40 on the lower.
std::string screenText(const Display& display, Screen screen);

}  // namespace quill::sim
