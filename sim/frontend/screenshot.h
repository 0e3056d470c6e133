// Pictures of the screens: both screens as one 400 x 480 image, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quill::sim {

class Display;

constexpr int kScreenshotWidth = 400;
constexpr int kScreenshotHeight = 480;

// What the screens show: the upper screen above, the lower one centred below it (from x 40,
// y 240), black on either side of it. 8-bit RGB, row by row from the top-left.
std::vector<uint8_t> composeScreens(const Display& display);

// Why a file cannot be written at `path`, or nothing when it can (its folder exists and
// takes new files, and the file, if there, is writable). Checks without creating anything.
std::string unwritableReason(const std::string& path);

// Writes 8-bit RGB rows as a PNG file; false with the reason in `error`.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              std::string& error);

// composeScreens, written as a PNG.
bool writeScreenshot(const std::string& path, const Display& display, std::string& error);

}  // namespace quill::sim
