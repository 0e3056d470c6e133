/* The runtime library's system layer: the hook table through which its locks, per-thread
 * state, exit and time of day reach the runtime, the per-thread reentrancy record, and the
 * device table that standard input, output and error go through.
 *
 * On the console the runtime library is newlib and the record is its own `struct _reent`. On
 * the host the C library is glibc, which knows nothing of these; the runtime keeps a minimal
 * record of its own there, with the three standard streams, so threads share them the same way
 * on both targets, and the error a device reports. */
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/time.h>
#include <sys/types.h>

#include <3ds/synchronization.h>
#include <3ds/types.h>

#if defined(__arm__)
#include <sys/reent.h>
#endif

QUILL_EXTERN_C_BEGIN

/* Strict C modes of the host C library leave the record out of <sys/time.h>. */
struct timezone;

#if !defined(__arm__)
struct _reent {
  FILE* _stdin;
  FILE* _stdout;
  FILE* _stderr;
  int _errno; /* where a device reports a failure; copied into the C library's errno */
};
/* The main thread's record. */
extern struct _reent* _impure_ptr;
#endif

/* The calling thread's record (through __syscalls.getreent when set, else _impure_ptr). */
struct _reent* __getreent(void);

typedef struct {
  void* (*sbrk_r)(struct _reent* r, ptrdiff_t incr);
  void (*exit)(int rc);
  int (*gettod_r)(struct _reent* r, struct timeval* tp, struct timezone* tz);
  void (*lock_init)(LightLock* lock);
  void (*lock_acquire)(LightLock* lock);
  int (*lock_try_acquire)(LightLock* lock);
  void (*lock_release)(LightLock* lock);
  void (*lock_close)(LightLock* lock);
  void (*lock_init_recursive)(RecursiveLock* lock);
  void (*lock_acquire_recursive)(RecursiveLock* lock);
  int (*lock_try_acquire_recursive)(RecursiveLock* lock);
  void (*lock_release_recursive)(RecursiveLock* lock);
  void (*lock_close_recursive)(RecursiveLock* lock);
  struct _reent* (*getreent)(void);
} __syscalls_t;

/* Filled once by start-up; an empty member makes the runtime library fall back to its own
 * behaviour (a no-op for locks, the global record for getreent). */
extern __syscalls_t __syscalls;

/* The calling thread's reentrancy record; stops the process if the thread's variables are
 * not valid. */
struct _reent* __vexo_get_reent(void);

/* The time-of-day hook: microseconds since 1970 from the kernel's date/time record. Always 0. */
int __quillrt_gtod(struct _reent* ptr, struct timeval* tp, struct timezone* tz);

/* A device of the runtime library: what it does with the files it opens and with the paths it
 * owns ("name:/..."). Members a device does not provide are null. Operations on an open file
 * name it by its descriptor; the device keeps `structSize` bytes of state for each one,
 * devoptab_fileState(fd). Paths reach a device whole and absolute: "name:/dir/file". Each
 * operation returns what its C library function does (-1 on failure), and on failure sets
 * r->_errno. */
struct stat;
struct statvfs;
typedef struct {
  const char* name;
  size_t structSize;
  ssize_t (*write_r)(struct _reent* r, int fd, const char* ptr, size_t len);
  ssize_t (*read_r)(struct _reent* r, int fd, char* ptr, size_t len);
  int (*open_r)(struct _reent* r, int fd, const char* path, int flags, int mode);
  int (*close_r)(struct _reent* r, int fd);
  off_t (*seek_r)(struct _reent* r, int fd, off_t offset, int whence);
  int (*fstat_r)(struct _reent* r, int fd, struct stat* st);
  int (*ftruncate_r)(struct _reent* r, int fd, off_t length);
  int (*fsync_r)(struct _reent* r, int fd);
  int (*stat_r)(struct _reent* r, const char* path, struct stat* st);
  int (*unlink_r)(struct _reent* r, const char* path);
  int (*rename_r)(struct _reent* r, const char* oldPath, const char* newPath);
  int (*mkdir_r)(struct _reent* r, const char* path, int mode);
  int (*rmdir_r)(struct _reent* r, const char* path);
  /* Whether `path` may become the default directory (a directory of the device). */
  int (*chdir_r)(struct _reent* r, const char* path);
  size_t dirStateSize;
  int (*diropen_r)(struct _reent* r, void* dirState, const char* path);
  /* 1 with the next entry's name (at most NAME_MAX bytes and a zero) and what it is, 0 at the
   * end, -1 on failure. */
  int (*dirnext_r)(struct _reent* r, void* dirState, char* name, struct stat* st);
  int (*dirclose_r)(struct _reent* r, void* dirState);
  int (*statvfs_r)(struct _reent* r, const char* path, struct statvfs* st);
} devoptab_t;

enum {
  STD_IN = 0,
  STD_OUT = 1,
  STD_ERR = 2,
  STD_MAX = 16,
};

/* The devices. Slots 0, 1 and 2 are the devices of standard input, output and error (files
 * 0, 1 and 2); they start as the null device, which swallows writes and reads as end of file,
 * until something (the console) installs its own. The other slots hold the devices that own
 * paths, found by name (a null slot, or the null device, is free). */
extern const devoptab_t* devoptab_list[STD_MAX];
extern const devoptab_t dotab_null;

/* The state the device of open file `fd` keeps for it; null when `fd` is not open. */
void* devoptab_fileState(int fd);

QUILL_EXTERN_C_END
