// quill-run APP.elf [options] [-- ARGS...]: runs a console executable under the CPU emulator,
// with the same options, timeline and reports as a host app.
#include <cstdio>
#include <cstring>

#include "sim/arm/run_arm.h"
#include "sim/frontend/front_end.h"

int main(int argc, char** argv) {
  using namespace quill::sim;
  return guardedMain(argv[0], [&] {
    if (argc < 2 || argv[1][0] == '-') {
      std::fprintf(stderr, "usage: %s APP.elf [options] [-- ARGS...]\n", argv[0]);
      return static_cast<int>(kUsage);
    }
    std::string error;
    const auto image = arm::readElfImage(argv[1], error);
    if (!image) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return static_cast<int>(kUsage);
    }
    return frontEndMain(argc, argv, 2, [&](const RunOptions& options) {
      return arm::runArmProcess(*image, options);
    });
  });
}
