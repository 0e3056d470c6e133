// quill-run APP.elf|APP.hbx [options] [-- ARGS...]: runs a console executable under the CPU
// emulator, with the same options, timeline and reports as a host app.
// quill-run --info APP.hbx: what the .hbx shows a loader and carries.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "sim/arm/app_start.h"
#include "sim/arm/run_arm.h"
#include "sim/frontend/front_end.h"
#include "sim/frontend/options.h"

namespace {

// `--gdb PORT` or `--gdb=PORT` among the runner's options (before any `--`): taken out of argv,
// since the front end's options are the host build's too.
std::optional<uint16_t> takeDebuggerOption(int& argc, char** argv, std::string& error) {
  std::optional<uint16_t> port;
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0;) {
    const char* value = nullptr;
    int taken = 1;
    if (std::strcmp(argv[i], "--gdb") == 0) {
      value = i + 1 < argc ? argv[i + 1] : "";
      taken = 2;
    } else if (std::strncmp(argv[i], "--gdb=", 6) == 0) {
      value = argv[i] + 6;
    } else {
      ++i;
      continue;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(value, &end, 10);
    if (*value == '\0' || *end != '\0' || number > 65535) {
      error = std::string("--gdb: a port from 0 to 65535, not '") + value + "'";
      return std::nullopt;
    }
    port = static_cast<uint16_t>(number);
    taken = std::min(taken, argc - i);
    for (int j = i; j + taken <= argc; ++j) argv[j] = argv[j + taken];
    argc -= taken;
  }
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quill::sim;
  return guardedMain(argv[0], [&] {
    // The options are the same with or without an app, so the help needs none.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      const std::string program = std::string(argv[0]) + " APP.elf|APP.hbx";
      std::fputs(parseCommandLine(program, argc, argv, 1).text.c_str(), stdout);
      std::fputs(
          "\nThe runner's own:\n  --gdb PORT   before the app's first instruction, wait for one "
          "GDB "
          "client on\n               127.0.0.1:PORT (0: a free port, printed) and run under it\n"
          "\n%s --info APP.hbx: the title, author, sizes and RomFS files of a .hbx\n",
          stdout);
      return static_cast<int>(kEnded);
    }
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0) return arm::printHomebrewInfo(argv[2]);
    if (argc < 2 || argv[1][0] == '-') {
      std::fprintf(stderr,
                   "usage: %s APP.elf|APP.hbx [options] [-- ARGS...]\n       %s --info "
                   "APP.hbx\nRun %s --help for the options.\n",
                   argv[0], argv[0], argv[0]);
      return static_cast<int>(kUsage);
    }
    std::string error;
    const auto app = arm::loadApp(argv[1], error);
    if (!app) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return static_cast<int>(kUsage);
    }
    const auto debuggerPort = takeDebuggerOption(argc, argv, error);
    if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return static_cast<int>(kUsage);
    }
    return frontEndMain(argc, argv, 2, app->firstArgument, [&](const RunOptions& options) {
      RunOptions withFiles = options;
      withFiles.cardFiles.insert(withFiles.cardFiles.end(), app->cardFiles.begin(),
                                 app->cardFiles.end());
      return arm::runArmProcess(app->image, withFiles, nullptr, debuggerPort);
    });
  });
}
