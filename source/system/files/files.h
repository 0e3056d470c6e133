// The runtime library's file layer, shared by both targets: the device table, the open file
// descriptors, the default directory, and the calls of the C library that take a path or a
// descriptor, each carried out by the device that owns it. The console build's newlib glue
// (system/arm/newlib_files.cpp) and the host's layer over glibc (system/host/host_files.cpp)
// are thin doors to these functions.
//
// Every function reports a failure as its C library counterpart does (-1, or null) with the
// error in r->_errno; the doors pass it on to the C library's errno.
//
// Descriptors 0, 1 and 2 are standard input, output and error, served by the devices in
// slots 0-2 of devoptab_list. Every other descriptor is a file a device opened: the table below
// keeps its device and the device's state for it. The number a descriptor gets comes from the
// target (files::target): on the console the next free one from 3, on the host one the host
// itself has reserved, so that no host call the process makes on it can reach a host file.
#pragma once

#include <dirent.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <3ds/libc_hooks.h>

namespace files {

// The longest path the layer takes, terminating zero included.
constexpr size_t kPathMax = 1024;
// Files open at once, over all devices.
constexpr int kMaxOpenFiles = 64;

// --- Devices (devices.cpp) --------------------------------------------------------------------

// Puts `device` into a free slot above the standard streams; false when none is free or a
// device of that name is there already.
bool addDevice(const devoptab_t* device);
// Takes `device` out of the table: the files open on it are closed, and the default directory,
// when it was on it, is gone.
void removeDevice(struct _reent* r, const devoptab_t* device);
// The device named `name` (`length` bytes), or null.
const devoptab_t* findDevice(const char* name, size_t length);

// --- Paths (paths.cpp) ------------------------------------------------------------------------

// `path` made whole, into `out` (kPathMax bytes), with its device: "name:/a/b" as it is, "/a/b"
// on the default directory's device, "b" under the default directory itself; "." names go and
// "x/.." pairs cancel, while a ".." that would climb above the root stays for the device to
// judge. False (with r->_errno) when there is no such device or no default directory, or the
// path is too long.
bool resolve(struct _reent* r, const char* path, char* out, const devoptab_t** device);
// The default directory becomes `path` on `device`, or none (a null device).
void setDefaultDirectory(const devoptab_t* device, const char* path);
// There is no default directory any more if it was on `device`.
void leaveDevice(const devoptab_t* device);
int chdir(struct _reent* r, const char* path);
char* getcwd(struct _reent* r, char* buffer, size_t size);
// `path` whole, into `buffer` (kPathMax bytes; a new block when null), if it names an entry.
char* realpath(struct _reent* r, const char* path, char* buffer);

// --- Descriptors (descriptors.cpp) ------------------------------------------------------------

int open(struct _reent* r, const char* path, int flags, int mode);
int close(struct _reent* r, int fd);
ssize_t read(struct _reent* r, int fd, void* buffer, size_t length);
ssize_t write(struct _reent* r, int fd, const void* buffer, size_t length);
off_t lseek(struct _reent* r, int fd, off_t offset, int whence);
int fstat(struct _reent* r, int fd, struct stat* st);
int ftruncate(struct _reent* r, int fd, off_t length);
int fsync(struct _reent* r, int fd);
// pread and pwrite: `transfer(r)` (a read or a write) at `offset`, the descriptor's own offset
// kept as it was.
template <typename Transfer>
ssize_t transferAt(struct _reent* r, int fd, off_t offset, Transfer transfer) {
  const off_t kept = lseek(r, fd, 0, SEEK_CUR);
  if (kept < 0 || lseek(r, fd, offset, SEEK_SET) < 0) return -1;
  const ssize_t n = transfer(r);
  const int error = r->_errno;
  lseek(r, fd, kept, SEEK_SET);
  r->_errno = error;
  return n;
}
// 1 for the standard streams' devices, 0 (with ENOTTY) for files.
int isatty(struct _reent* r, int fd);
// Whether `fd` is a descriptor of the layer: a standard stream or an open file.
bool owns(int fd);
// Closes every file open on `device` (every file, for a null device).
void closeAll(struct _reent* r, const devoptab_t* device);

// --- Entries (entries.cpp) --------------------------------------------------------------------

int stat(struct _reent* r, const char* path, struct stat* st);
int unlink(struct _reent* r, const char* path);
// A file, or an empty directory.
int remove(struct _reent* r, const char* path);
int rename(struct _reent* r, const char* oldPath, const char* newPath);
int mkdir(struct _reent* r, const char* path, int mode);
int rmdir(struct _reent* r, const char* path);
int truncate(struct _reent* r, const char* path, off_t length);
int statvfs(struct _reent* r, const char* path, struct statvfs* st);

// --- Directories (directories.cpp) ------------------------------------------------------------

struct Directory;
Directory* opendir(struct _reent* r, const char* path);
// The next entry, or null at the end (r->_errno untouched) or on failure.
struct dirent* readdir(struct _reent* r, Directory* dir);
void rewinddir(struct _reent* r, Directory* dir);
// A place in the listing is the count of entries read before it.
long telldir(struct _reent* r, Directory* dir);
void seekdir(struct _reent* r, Directory* dir, long position);
// -1 with ENOTSUP: a device's directory has no descriptor.
int dirfd(struct _reent* r, Directory* dir);
int closedir(struct _reent* r, Directory* dir);

// --- What each target provides ----------------------------------------------------------------

namespace target {
// A number for the file in table slot `slot`, or -1 (with r->_errno) when there is none.
int reserveDescriptor(struct _reent* r, int slot);
// Gives back the number of the file in table slot `slot` once the file is closed.
void releaseDescriptor(int slot, int fd);
// Writes out what the C library's streams hold for the process's files, before their device
// goes.
void flushStreams();
}  // namespace target

}  // namespace files
