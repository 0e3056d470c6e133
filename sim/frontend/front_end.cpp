#include "sim/frontend/front_end.h"

#include <cstdio>

#include "sim/frontend/options.h"

namespace quill::sim {

int frontEndMain(int argc, char** argv, int first, const ProcessRunner& run) {
  std::string error;
  auto options = parseOptions(argc, argv, first, error);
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
  const RunResult result = run(options->run);
  if (trace) std::fclose(trace);
  if (result.status != kEnded) std::fprintf(stderr, "%s\n", result.message.c_str());
  // The app's own code is reported, not passed on: any end of the app is a successful run.
  if (result.exitCode) std::fprintf(stderr, "the app exited with code %d\n", *result.exitCode);
  return result.status;
}

}  // namespace quill::sim
