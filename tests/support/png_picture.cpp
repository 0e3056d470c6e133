/*
 * Decodes a PNG file through libpng's simplified API: the header first, then the pixels into a
 * buffer sized from it.
 */
#include "tests/support/png_picture.h"

#include <png.h>

namespace quill::test {

Picture readPng(const std::string& path, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return {};
  }
  // Set before PNG_IMAGE_SIZE reads it: at three bytes a pixel, 2x2 needs 12.
  image.format = PNG_FORMAT_RGB;
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height),
                  std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    return {};
  }
  return picture;
}

}  // namespace quill::test
