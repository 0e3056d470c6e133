// quill-run APP.elf [options] [-- ARGS...]: runs a console executable under the CPU emulator,
// with the same options, timeline and reports as a host app.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sim/arm/run_arm.h"
#include "sim/frontend/front_end.h"
#include "sim/frontend/options.h"

int main(int argc, char** argv) {
  using namespace quill::sim;
  return guardedMain(argv[0], [&] {
    // The options are the same with or without an app, so the help needs none.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      const std::string program = std::string(argv[0]) + " APP.elf";
      std::fputs(parseCommandLine(program, argc, argv, 1).text.c_str(), stdout);
      return static_cast<int>(kEnded);
    }
    if (argc < 2 || argv[1][0] == '-') {
      std::fprintf(stderr,
                   "usage: %s APP.elf [options] [-- ARGS...]\nRun %s --help for the options.\n",
                   argv[0], argv[0]);
      return static_cast<int>(kUsage);
    }
    std::string error;
    const auto image = arm::readElfImage(argv[1], error);
    if (!image) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return static_cast<int>(kUsage);
    }
    const std::string appPath = std::filesystem::absolute(argv[1]).lexically_normal().string();
    return frontEndMain(argc, argv, 2, appPath, [&](const RunOptions& options) {
      return arm::runArmProcess(*image, options);
    });
  });
}
