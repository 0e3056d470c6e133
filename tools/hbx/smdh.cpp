/*
 * Builds the metadata block in one zeroed buffer, so fields nobody writes stay zero and texts end
 * in a zero unit. makeSmdh takes a picture from a PNG or draws the default one, writes the same
 * three texts for every language, then scales the picture to both icon sizes and stores the pixels
 * in tile order. The first step that fails sets `error` and ends the build with no result.
 */
#include "tools/hbx/smdh.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sim/loader/homebrew_format.h"

namespace quill::tool {

namespace {

// Text sizes count UTF-16 units including the closing zero, so each takes twice that in bytes.
constexpr size_t kShort = 64, kLong = 128, kPublisher = 64;
constexpr size_t kLanguages = 16;
// The small icon's 24 * 24 * 2 = 0x480 bytes end exactly where the large one begins.
constexpr size_t kSmallIcon = 0x2040, kLargeIcon = 0x24C0;

// RGBA pixels, row by row.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

std::optional<Picture> readPng(const std::string& path, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return std::nullopt;
  }
  // Asks libpng to convert whatever the file holds to 8-bit RGBA. It has to be set before
  // PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGBA;
  Picture p{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without gaps, which the indexing in scaleTo565 relies on.
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}

// The default icon: a plain two-colour diagonal, so an app without one is still told apart from
// an empty slot.
Picture defaultIcon() {
  Picture p{48, 48, std::vector<uint8_t>(48 * 48 * 4)};
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 48; ++x) {
      uint8_t* px = &p.rgba[(y * 48 + x) * 4];
      const bool upper = x + y < 48;
      px[0] = upper ? 0x30 : 0xF0;
      px[1] = upper ? 0x60 : 0xA0;
      px[2] = upper ? 0xC0 : 0x20;
      px[3] = 0xFF;
    }
  }
  return p;
}

// Each target pixel is the average of the source area it covers (a box filter over whole
// source pixels), composed over white where the picture is transparent.
std::vector<uint16_t> scaleTo565(const Picture& p, uint32_t side) {
  std::vector<uint16_t> out(side * side);
  for (uint32_t ty = 0; ty < side; ++ty) {
    for (uint32_t tx = 0; tx < side; ++tx) {
      // The max keeps at least one source pixel when enlarging: from width 20 to 48, tx = 1 gives
      // x0 = 0 and x1 = 1 rather than an empty range. Width and height scale separately, so a
      // picture that is not square is stretched.
      const uint32_t x0 = tx * p.width / side, x1 = std::max(x0 + 1, (tx + 1) * p.width / side);
      const uint32_t y0 = ty * p.height / side, y1 = std::max(y0 + 1, (ty + 1) * p.height / side);
      uint64_t sum[3] = {};
      for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
          const uint8_t* px = &p.rgba[(y * p.width + x) * 4];
          // Blends with white by alpha, and 127 makes the division round to nearest. A channel of
          // 0 at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
          for (int c = 0; c < 3; ++c) sum[c] += (px[c] * px[3] + 255 * (255 - px[3]) + 127) / 255;
        }
      }
      const uint64_t n = uint64_t{x1 - x0} * (y1 - y0);
      const auto mean = [&](int c) { return static_cast<uint32_t>((sum[c] + n / 2) / n); };
      const uint32_t r = mean(0), g = mean(1), b = mean(2);
      // Keeps the top 5, 6 and 5 bits: F0 A0 20 becomes 0xF504.
      out[ty * side + tx] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
  }
  return out;
}

// Pixel (x, y) of an 8x8 tile sits at the Morton index of its coordinates, x in the even bits.
uint32_t mortonIndex(uint32_t x, uint32_t y) {
  uint32_t i = 0;
  // For x = 5, y = 3 the bits of x give 17 and those of y give 10, so the index is 27.
  for (uint32_t bit = 0; bit < 3; ++bit)
    i |= ((x >> bit) & 1) << (2 * bit) | ((y >> bit) & 1) << (2 * bit + 1);
  return i;
}

// `side` must be a multiple of 8 and `out` must have room for side * side * 2 bytes. With side 24,
// pixel (10, 9) is in tile 1 * 3 + 1 = 4 at Morton index 6, so it goes to unit 262.
void putTiled(const std::vector<uint16_t>& pixels, uint32_t side, uint8_t* out) {
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const uint32_t tile = (y / 8) * (side / 8) + x / 8;
      const uint32_t at = tile * 64 + mortonIndex(x % 8, y % 8);
      std::memcpy(out + at * 2, &pixels[y * side + x], 2);
    }
  }
}

// Converts the whole text before copying, so `out` is untouched on failure.
bool putText(const std::string& text, size_t units, uint8_t* out, const char* what,
             std::string& error) {
  std::vector<uint16_t> utf16;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    // Length 0 marks a byte that cannot start a character; the other test stops a sequence running
    // past the end of the text.
    if (length == 0 || i + length > text.size()) {
      error = std::string("the ") + what + " is no UTF-8";
      return false;
    }
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
    i += length;
    // Such a character counts as two units against the limit.
    if (c >= 0x10000) {
      utf16.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      utf16.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      utf16.push_back(static_cast<uint16_t>(c));
    }
  }
  // The last unit stays zero, as the loader reads the text up to one.
  if (utf16.size() >= units) {
    error = std::string("the ") + what + " is longer than " + std::to_string(units - 1) +
            " UTF-16 units";
    return false;
  }
  std::memcpy(out, utf16.data(), utf16.size() * 2);
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> makeSmdh(const AppInfo& info, std::string& error) {
  std::optional<Picture> icon = info.iconPng.empty() ? defaultIcon() : readPng(info.iconPng, error);
  if (!icon) return std::nullopt;
  std::vector<uint8_t> smdh(homebrew::kSmdhSize);
  std::memcpy(smdh.data(), "SMDH", 4);
  for (size_t language = 0; language < kLanguages; ++language) {
    // An entry is 2 * (64 + 128 + 64) = 512 bytes, so language 3 starts at 8 + 1536 = 1544.
    uint8_t* entry = smdh.data() + 8 + language * 2 * (kShort + kLong + kPublisher);
    if (!putText(info.title, kShort, entry, "title", error) ||
        !putText(info.description, kLong, entry + 2 * kShort, "description", error) ||
        !putText(info.author, kPublisher, entry + 2 * (kShort + kLong), "author", error))
      return std::nullopt;
  }
  putTiled(scaleTo565(*icon, 24), 24, smdh.data() + kSmallIcon);
  putTiled(scaleTo565(*icon, 48), 48, smdh.data() + kLargeIcon);
  return smdh;
}

}  // namespace quill::tool
