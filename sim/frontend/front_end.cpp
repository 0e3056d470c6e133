#include "sim/frontend/front_end.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "sim/frontend/options.h"
#include "sim/frontend/screenshot.h"
#include "sim/frontend/script.h"
#include "sim/frontend/timeline.h"
#include "sim/frontend/window.h"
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

// A headless run with no input and no frame limit ends only when the app ends by itself, and
// an app that waits for START never does: no window opens and nothing is printed, so without
// this note it looks hung. The run is not cut short, since an app that ends by itself (a test
// program, a benchmark) must run to its end; the note says how to end it.
void warnOfOpenEndedRun(const std::string& program, const FrontEndOptions& options) {
  if (options.window || !options.scriptPath.empty() || options.frames || options.run.realtime ||
      options.run.timeoutSeconds)
    return;
  std::fprintf(stderr,
               "%s: no --window, --script or --frames: the run ends only when the app ends by "
               "itself; Ctrl-C stops it, --frames N asks the app to close after N frames, "
               "--timeout S ends it after S seconds\n",
               program.c_str());
}

}  // namespace

int frontEndMain(int argc, char** argv, int first, const std::string& appPath,
                 const ProcessRunner& run) {
  const std::string program = programName(argc, argv, first);
  CommandLine line = parseCommandLine(program, argc, argv, first);
  if (line.kind == CommandLine::Kind::Help) {
    std::fputs(line.text.c_str(), stdout);
    return kEnded;
  }
  if (line.kind == CommandLine::Kind::Error) return usageError(program, line.text);
  FrontEndOptions& options = line.options;
  if (!options.run.plain) options.run.args.insert(options.run.args.begin(), appPath);
  warnOfOpenEndedRun(program, options);

  Script script;
  if (!options.scriptPath.empty()) {
    std::string error;
    auto loaded = loadScript(options.scriptPath, error);
    if (!loaded) return usageError(program, error);
    script = std::move(*loaded);
    const std::string name = options.scriptPath == "-" ? "standard input" : options.scriptPath;
    for (const std::string& warning : unseenInputWarnings(script, name))
      std::fprintf(stderr, "%s: warning: %s\n", program.c_str(), warning.c_str());
  }
  for (const std::string* path : {&options.screenshotPath, &options.windowCapturePath}) {
    if (path->empty()) continue;
    if (std::string why = unwritableReason(*path); !why.empty()) {
      return usageError(program, "cannot write " + *path + ": " + why);
    }
  }
  std::unique_ptr<FILE, int (*)(FILE*)> record(nullptr, std::fclose);
  if (!options.recordPath.empty()) {
    record.reset(std::fopen(options.recordPath.c_str(), "w"));
    if (!record) {
      return usageError(program,
                        "cannot write " + options.recordPath + ": " + std::strerror(errno));
    }
  }

  FILE* trace = nullptr;
  if (!options.tracePath.empty()) {
    trace = std::fopen(options.tracePath.c_str(), "w");
    if (!trace) return usageError(program, "cannot write " + options.tracePath);
    options.run.trace = trace;
  }

  // Copying each frame's pixels is most of a headless frame's cost: only for a run that looks.
  const bool screensWatched =
      options.window || options.text || options.bottomText || !options.screenshotPath.empty() ||
      std::ranges::any_of(script.events, [](const ScriptEvent& e) { return e.readsScreens; });
  Timeline timeline(std::move(script), options.frames);
  if (record) {
    timeline.onDelivered([file = record.get()](uint64_t frame, const std::string& text) {
      std::fprintf(file, "%llu %s\n", static_cast<unsigned long long>(frame), text.c_str());
    });
  }
  LiveEvents live;
  std::unique_ptr<Window> window;
  if (options.window) {
    window = std::make_unique<Window>(
        Window::Options{options.scale, options.windowCapturePath, options.windowCaptureFrame},
        live);
    timeline.setLiveEvents(&live);
  }
  options.run.attachHardware = [&](Hardware& hardware) {
    hardware.display.watch(screensWatched);
    hardware.display.showEye(options.rightEye ? Eye::Right : Eye::Left);
    timeline.attach(hardware);
    if (window) window->attach(hardware);
  };
  options.run.eventsPending = [&timeline] { return timeline.pending(); };
  std::string screenshotError;
  std::string screenText;
  options.run.runEnded = [&](Hardware& hardware) {
    if (window) window->stop();
    if (!options.screenshotPath.empty())
      writeScreenshot(options.screenshotPath, hardware.display, screenshotError);
    if (options.text) screenText = sim::screenText(hardware.display, Screen::Top);
    if (options.bottomText) screenText += sim::screenText(hardware.display, Screen::Bottom);
  };

  RunResult result = run(options.run);
  if (window) window->stop();  // when the run ended before its devices were attached
  if (trace) std::fclose(trace);
  const bool recorded = !record || std::fclose(record.release()) == 0;
  std::fputs(screenText.c_str(), stdout);
  if (result.status != kEnded) std::fprintf(stderr, "%s\n", result.message.c_str());
  // The app's own code is reported, not passed on: any end of the app is a successful run.
  if (result.exitCode) std::fprintf(stderr, "the app exited with code %d\n", *result.exitCode);
  if (!screenshotError.empty()) {
    std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program.c_str(),
                 options.screenshotPath.c_str(), screenshotError.c_str());
    if (result.status == kEnded) return kUsage;
  }
  if (!recorded) {
    std::fprintf(stderr, "%s: cannot write the record %s\n", program.c_str(),
                 options.recordPath.c_str());
    if (result.status == kEnded) return kUsage;
  }
  if (window && !window->captureError().empty()) {
    std::fprintf(stderr, "%s: cannot write the window's capture %s: %s\n", program.c_str(),
                 options.windowCapturePath.c_str(), window->captureError().c_str());
    if (result.status == kEnded) return kUsage;
  }
  return result.status;
}

int guardedMain(const char* program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot go on: %s\n", program, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: cannot go on\n", program);
  }
  return kUsage;
}

}  // namespace quill::sim
