/*
 * Captures a command's merged output through a pipe, then decodes how its shell ended.
 */
#include "tests/support/command_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace quill::test {

CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* out = popen((command + " 2>&1").c_str(), "r");
  // Without a pipe, status stays -1 and output stays empty.
  if (out == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) run.output += buffer;
  const int wait = pclose(out);
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return run;
}

}  // namespace quill::test
