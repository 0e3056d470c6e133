// Runs a shell command line for a test, as a user would type it, and keeps what it printed.
#pragma once

#include <string>

namespace quill::test {

struct CommandRun {
  int status = -1;     // the exit status; -1 when it did not exit (a signal)
  std::string output;  // standard output and standard error, interleaved as written
};

CommandRun runCommand(const std::string& command);

}  // namespace quill::test
