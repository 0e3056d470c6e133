// png_scaled_equal SMALL LARGE N: status 0 when LARGE is SMALL drawn N times larger, each
// pixel an N by N block; otherwise status 1 and the first pixel that differs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/png_picture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SMALL LARGE N\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[3]);
  std::string error;
  const quill::test::Picture small = quill::test::readPng(argv[1], error);
  const quill::test::Picture large =
      error.empty() ? quill::test::readPng(argv[2], error) : quill::test::Picture{};
  if (!error.empty() || n < 1) {
    std::fprintf(stderr, "%s\n", error.empty() ? "N must be 1 or more" : error.c_str());
    return 2;
  }
  if (large.width != small.width * n || large.height != small.height * n) {
    std::fprintf(stderr, "%s is %dx%d, not %d times %dx%d\n", argv[2], large.width, large.height, n,
                 small.width, small.height);
    return 1;
  }
  for (int y = 0; y < large.height; y++) {
    for (int x = 0; x < large.width; x++) {
      if (large.at(x, y) != small.at(x / n, y / n)) {
        std::fprintf(stderr, "pixel %d,%d differs from %d,%d\n", x, y, x / n, y / n);
        return 1;
      }
    }
  }
  return 0;
}
