/* What every app here does: says, through the kernel's debug output (which the front end
 * prints on standard error), which form of main ran and what it received. Plain C, so that
 * the C and the C++ apps share it. The line is built on the stack: on the host, memory from
 * the host's malloc is not the process's, and the kernel would refuse it. */
#pragma once

#include <stdio.h>
#include <string.h>

#include <3ds.h>

static inline void report(const char* form, int argc, char** argv, char** envp) {
  char line[256];
  size_t n = (size_t)snprintf(line, sizeof line, "%s ran", form);
  if (argv != NULL) {
    n += (size_t)snprintf(line + n, sizeof line - n, ": argc=%d argv=", argc);
    for (int i = 0; i < argc && n < sizeof line; i++)
      n += (size_t)snprintf(line + n, sizeof line - n, "<%s>", argv[i]);
    if (n < sizeof line)
      n += (size_t)snprintf(line + n, sizeof line - n, ", argv[argc] %s",
                            argv[argc] == NULL ? "null" : "set");
  }
  if (envp != NULL && n < sizeof line)
    n += (size_t)snprintf(line + n, sizeof line - n, ", envp %s",
                          envp[0] == NULL ? "empty" : "not empty");
  svcOutputDebugString(line, (s32)(n < sizeof line ? n : sizeof line - 1));
}
