// The metadata a homebrew loader shows for an app (SMDH, 0x36C0 bytes):
//
//   0x0000 "SMDH"  0x0004 u16 version  0x0006 u16 reserved
//   0x0008 16 languages x (short description 64, long description 128, publisher 64 UTF-16 units)
//   0x2008 settings (0x30 bytes)  0x2038 reserved (8)
//   0x2040 24x24 icon  0x24C0 48x48 icon: RGB565, in 8x8 tiles left to right and top to bottom,
//          the pixels of a tile in Morton (Z) order
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::tool {

struct AppInfo {
  std::string title;
  std::string description;
  std::string author;
  std::string iconPng;  // empty: the default icon
};

// The metadata, the same text in every language; nothing, with `error`, when the icon cannot be
// read or a text is no UTF-8 or too long.
std::optional<std::vector<uint8_t>> makeSmdh(const AppInfo& info, std::string& error);

}  // namespace quill::tool
