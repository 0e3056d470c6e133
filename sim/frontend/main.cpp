// The host app's real main: the command-line front end that runs the app linked into this
// executable as a simulated process.
#include <cstdio>

#include "sim/frontend/options.h"
#include "sim/loader/run.h"

int main(int argc, char** argv) {
  using namespace quill::sim;
  std::string error;
  auto options = parseOptions(argc, argv, 1, error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), usageText());
    return kUsage;
  }
  FILE* trace = nullptr;
  if (!options->tracePath.empty()) {
    trace = std::fopen(options->tracePath.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], options->tracePath.c_str());
      return kUsage;
    }
    options->run.trace = trace;
  }
  const RunResult result = runProcess(options->run);
  if (trace) std::fclose(trace);
  if (result.status != kEnded) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}
