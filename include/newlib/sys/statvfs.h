/* What a file system holds, for the console's C library, which has no <sys/statvfs.h>: the
 * runtime's file layer answers statvfs from the device that owns the path. (This folder is on
 * the include path of the console build only.) */
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct statvfs {
  unsigned long f_bsize;  /* the file system's block size */
  unsigned long f_frsize; /* the unit of f_blocks, f_bfree and f_bavail */
  fsblkcnt_t f_blocks;    /* units in all */
  fsblkcnt_t f_bfree;     /* units free */
  fsblkcnt_t f_bavail;    /* units free to the process */
  fsfilcnt_t f_files;     /* file serial numbers in all (0: none kept) */
  fsfilcnt_t f_ffree;
  fsfilcnt_t f_favail;
  unsigned long f_fsid;
  unsigned long f_flag;
  unsigned long f_namemax; /* the longest name */
};

#define ST_RDONLY 1
#define ST_NOSUID 2

int statvfs(const char* path, struct statvfs* buf);

#ifdef __cplusplus
}
#endif
