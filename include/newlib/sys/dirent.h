/* Directory entries for the console's C library, whose own <sys/dirent.h> leaves them out: the
 * runtime's file layer provides opendir, readdir, rewinddir and closedir over its devices.
 * (This folder is on the include path of the console build only.) */
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef NAME_MAX
#define NAME_MAX 255
#endif

enum {
  DT_UNKNOWN = 0,
  DT_DIR = 4,
  DT_REG = 8,
};

/* A directory stream; only the runtime looks inside. */
typedef struct __quill_directory DIR;

struct dirent {
  ino_t d_ino;          /* the entry's place in the listing, from 1 */
  unsigned char d_type; /* DT_DIR or DT_REG */
  char d_name[NAME_MAX + 1];
};

#ifdef __cplusplus
}
#endif
