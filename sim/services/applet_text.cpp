/*
 * Converts between UTF-8 and UTF-16 without ever failing: whatever cannot be decoded becomes
 * U+FFFD and the conversion goes on.
 */
#include "sim/services/applet_text.h"

#include "sim/services/card_path.h"

namespace quill::sim {

std::u16string utf16Of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // The mask keeps the lead byte's payload bits: for length 3 it is 0x0F, so 0xE2 gives 2.
    char32_t c = length <= 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && i + length <= utf8.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    // The least value each length may encode; C0 80 decodes to 0, below 0x80, and is rejected as
    // overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || c < kLeast[length] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
      out += u'\uFFFD';
      // Only one byte is skipped, so a text cut off after E2 82 gives two U+FFFD.
      ++i;
      continue;
    }
    i += length;
    // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf8Of(const std::u16string& utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                      utf16[i + 1] < 0xE000;
    if (pair) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace quill::sim
