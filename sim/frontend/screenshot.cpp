/*
 * Copies both rendered screens row by row into one black RGB buffer, which libpng then encodes
 * into a file opened with stdio. A failed write comes back as false with a reason taken from errno
 * or libpng. A separate check looks for such reasons beforehand, without opening the file.
 */
#include "sim/frontend/screenshot.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sim/hw/display.h"

namespace quill::sim {

namespace {

constexpr int kBottomLeft = (kScreenshotWidth - Display::width(Screen::Bottom)) / 2;

void place(const Display& display, Screen screen, int left, int top, std::vector<uint8_t>& out) {
  const int width = Display::width(screen);
  const std::vector<uint8_t> pixels = display.render(screen);
  for (int y = 0; y < Display::kHeight; ++y) {
    // Rows are packed with no padding, three bytes to a pixel. The lower screen's first row, at x
    // 40 and y 240, starts at byte (240 * 400 + 40) * 3 = 288120.
    std::memcpy(&out[((top + y) * kScreenshotWidth + left) * 3], &pixels[y * width * 3],
                static_cast<size_t>(width) * 3);
  }
}

}  // namespace

std::vector<uint8_t> composeScreens(const Display& display) {
  std::vector<uint8_t> out(static_cast<size_t>(kScreenshotWidth) * kScreenshotHeight * 3, 0);
  place(display, Screen::Top, 0, 0, out);
  place(display, Screen::Bottom, kBottomLeft, Display::kHeight, out);
  return out;
}

std::string unwritableReason(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  if (fs::is_directory(file, ec)) return path + " is a folder";
  // A bare name such as "shot.png" has an empty parent path, so the current folder is checked
  // instead.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
  if (fs::exists(file, ec) ? access(path.c_str(), W_OK) != 0
                           : access(folder.c_str(), W_OK | X_OK) != 0) {
    return std::strerror(errno);
  }
  return {};
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
              std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), width * 3, nullptr);
  if (!written) error = image.message;
  png_image_free(&image);
  // Closing flushes what stdio still buffers, so a full disk may show only here. When the encoding
  // had already failed, libpng's message is kept.
  if (std::fclose(file) != 0 && written) {
    error = std::strerror(errno);
    return false;
  }
  return written;
}

bool writeScreenshot(const std::string& path, const Display& display, std::string& error) {
  return writePng(path, kScreenshotWidth, kScreenshotHeight, composeScreens(display), error);
}

}  // namespace quill::sim
