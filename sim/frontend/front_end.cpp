#include "sim/frontend/front_end.h"

#include <cstdio>
#include <memory>
#include <string>

#include "sim/frontend/options.h"
#include "sim/frontend/screenshot.h"
#include "sim/frontend/script.h"
#include "sim/frontend/timeline.h"
#include "sim/hw/hardware.h"
#include "sim/hw/screen_text.h"

namespace quill::sim {

namespace {

// The front end's name in messages and the help: the program, and the words before the
// options (the ARM runner's executable).
std::string programName(int argc, char** argv, int first) {
  std::string name = argc > 0 ? argv[0] : "app";
  for (int i = 1; i < first && i < argc; ++i) name += std::string(" ") + argv[i];
  return name;
}

int usageError(const std::string& program, const std::string& error) {
  std::fprintf(stderr, "%s: %s\nRun %s --help for the options.\n", program.c_str(), error.c_str(),
               program.c_str());
  return kUsage;
}

}  // namespace

int frontEndMain(int argc, char** argv, int first, const ProcessRunner& run) {
  const std::string program = programName(argc, argv, first);
  CommandLine line = parseCommandLine(program, argc, argv, first);
  if (line.kind == CommandLine::Kind::Help) {
    std::fputs(line.text.c_str(), stdout);
    return kEnded;
  }
  if (line.kind == CommandLine::Kind::Error) return usageError(program, line.text);
  FrontEndOptions& options = line.options;

  Script script;
  if (!options.scriptPath.empty()) {
    std::string error;
    auto loaded = loadScript(options.scriptPath, error);
    if (!loaded) return usageError(program, error);
    script = std::move(*loaded);
  }
  if (!options.screenshotPath.empty()) {
    if (std::string why = unwritableReason(options.screenshotPath); !why.empty()) {
      return usageError(program, "cannot write " + options.screenshotPath + ": " + why);
    }
  }

  FILE* trace = nullptr;
  if (!options.tracePath.empty()) {
    trace = std::fopen(options.tracePath.c_str(), "w");
    if (!trace) return usageError(program, "cannot write " + options.tracePath);
    options.run.trace = trace;
  }

  Timeline timeline(std::move(script), options.frames);
  options.run.attachHardware = [&timeline](Hardware& hardware) { timeline.attach(hardware); };
  options.run.eventsPending = [&timeline] { return timeline.pending(); };
  std::string screenshotError;
  std::string screenText;
  if (!options.screenshotPath.empty() || options.text) {
    options.run.runEnded = [&](Hardware& hardware) {
      if (!options.screenshotPath.empty())
        writeScreenshot(options.screenshotPath, hardware.display, screenshotError);
      if (options.text) screenText = upperScreenText(hardware.display);
    };
  }

  RunResult result = run(options.run);
  if (trace) std::fclose(trace);
  std::fputs(screenText.c_str(), stdout);
  if (result.status != kEnded) std::fprintf(stderr, "%s\n", result.message.c_str());
  // The app's own code is reported, not passed on: any end of the app is a successful run.
  if (result.exitCode) std::fprintf(stderr, "the app exited with code %d\n", *result.exitCode);
  if (!screenshotError.empty()) {
    std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program.c_str(),
                 options.screenshotPath.c_str(), screenshotError.c_str());
    if (result.status == kEnded) return kUsage;
  }
  return result.status;
}

}  // namespace quill::sim
