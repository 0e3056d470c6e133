// The front ends' command line (the host app and the ARM runner take the same options).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/loader/run.h"

namespace quill::sim {

struct FrontEndOptions {
  RunOptions run;
  std::string tracePath;
  std::string scriptPath;  // "-" reads standard input
  std::optional<uint32_t> frames;
  std::string screenshotPath;
  bool text = false;
  // The upper screen as the right eye sees it (--eye right) in the window, screenshots and text.
  bool rightEye = false;
  bool bottomText = false;
  std::string recordPath;
  bool window = false;  // implies run.realtime
  int scale = 2;
  // Tests: the window's picture of one vertical blank, as a PNG.
  std::string windowCapturePath;
  uint64_t windowCaptureFrame = 0;
};

// What the command line asks for: a run, the help text, or nothing (an error).
struct CommandLine {
  enum class Kind { Run, Help, Error };
  Kind kind = Kind::Error;
  FrontEndOptions options;
  std::string text;  // the help text, or the error in one line
};

// Parses argv[first..]. `program` names the front end in the help text ("touchpos",
// "quill-run APP.elf").
CommandLine parseCommandLine(const std::string& program, int argc, char** argv, int first);

}  // namespace quill::sim
