/* What the file apps share: a line of what they found, through the kernel's debug output (the
 * front end prints it on standard error, on the host and under the ARM runner alike), and the
 * names of the errors they may meet, which the host's and the console's C libraries word
 * differently. The line is built on the stack: on the host, memory from the host's malloc is
 * not the process's. */
#pragma once

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include <3ds.h>

static inline void say(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
  svcOutputDebugString(line, n);
}

static inline const char* errnoName(int error) {
  switch (error) {
    case 0:
      return "0";
    case ENOENT:
      return "ENOENT";
    case EEXIST:
      return "EEXIST";
    case ENOTDIR:
      return "ENOTDIR";
    case EISDIR:
      return "EISDIR";
    case ENOTEMPTY:
      return "ENOTEMPTY";
    case ENOSPC:
      return "ENOSPC";
    case EINVAL:
      return "EINVAL";
    case ENAMETOOLONG:
      return "ENAMETOOLONG";
    case EACCES:
      return "EACCES";
    case EMFILE:
      return "EMFILE";
    case EBADF:
      return "EBADF";
    case EILSEQ:
      return "EILSEQ";
    case ENODEV:
      return "ENODEV";
    case EIO:
      return "EIO";
    case ENOSYS:
      return "ENOSYS";
    case EROFS:
      return "EROFS";
    default:
      return "another error";
  }
}
