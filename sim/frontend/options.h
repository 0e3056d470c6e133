// The front ends' command line (the host app and the ARM runner take the same options).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/loader/run.h"

namespace quill::sim {

struct FrontEndOptions {
  RunOptions run;
  std::string tracePath;
};

// Parses argv[first..]; on error returns nothing and sets `error`.
std::optional<FrontEndOptions> parseOptions(int argc, char** argv, int first, std::string& error);

const char* usageText();

}  // namespace quill::sim
