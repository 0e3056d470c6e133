// Screenshots read back for tests: a PNG as 8-bit RGB pixels, row by row from the top-left.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  std::array<uint8_t, 3> at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  bool operator==(const Picture&) const = default;
};

// The picture in the PNG file at `path`; on failure an empty picture and `error` set.
Picture readPng(const std::string& path, std::string& error);

}  // namespace quill::test
