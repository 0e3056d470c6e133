// The SD card device: its operations, each carried out with the file-system service's
// commands in the SD card archive that sdmcInit opened.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <3ds/libc_hooks.h>
#include <3ds/services/fs.h>
#include <3ds/synchronization.h>

// The device itself, which sdmcInit puts into the device table.
extern "C" const devoptab_t dotab_sdmc;

namespace sdmc {

// The archive the device works in (valid between sdmcInit and sdmcExit).
FS_Archive archive();

// The longest path the device sends, in UTF-16 units: longer than the card takes, so that the
// service is the one to refuse a path that is too long.
constexpr size_t kMaxPathUnits = 512;

// A whole path of the device ("sdmc:/a/b"), as the service takes it: UTF-16 from the card's
// root. The units live in the record, in the caller's memory, which is the process's.
struct CardPath {
  u16 units[kMaxPathUnits + 1];
  FS_Path path;
};

// False (with r->_errno) when the path is no UTF-8 or longer than kMaxPathUnits.
bool toCardPath(struct _reent* r, const char* whole, CardPath& out);

// The C library's error for a failed command's result.
int errnoOf(Result rc);
// Reports the failed command's result as r->_errno; -1, as the C library's calls return.
int fail(struct _reent* r, Result rc);

// Whether the entry at `path` is a directory, and a file's size into `size` when it is given;
// the service's result when there is no such entry.
Result kindOf(const FS_Path& path, bool& directory, u64* size = nullptr);

// What the device keeps for an open file (devoptab_fileState). Its lock makes each read, write
// and seek one step with the offset it uses and moves, for threads sharing the descriptor.
struct OpenFile {
  Handle handle;
  int flags;  // open()'s
  u64 offset;
  LightLock lock;
};

// What it keeps for an open directory: the entries of the last read, and the next to hand out.
struct OpenDirectory {
  static constexpr u32 kBatch = 4;
  Handle handle;
  u32 count;
  u32 next;
  FS_DirectoryEntry entries[kBatch];
};

int openFile(struct _reent* r, int fd, const char* path, int flags, int mode);
int closeFile(struct _reent* r, int fd);
ssize_t readFile(struct _reent* r, int fd, char* ptr, size_t len);
ssize_t writeFile(struct _reent* r, int fd, const char* ptr, size_t len);
off_t seekFile(struct _reent* r, int fd, off_t offset, int whence);
int statFile(struct _reent* r, int fd, struct stat* st);
int truncateFile(struct _reent* r, int fd, off_t length);
int syncFile(struct _reent* r, int fd);

int statPath(struct _reent* r, const char* path, struct stat* st);
int unlinkPath(struct _reent* r, const char* path);
int renamePath(struct _reent* r, const char* oldPath, const char* newPath);
int makeDirectory(struct _reent* r, const char* path, int mode);
int removeDirectory(struct _reent* r, const char* path);
int enterDirectory(struct _reent* r, const char* path);
int statCard(struct _reent* r, const char* path, struct statvfs* st);

int openDirectory(struct _reent* r, void* state, const char* path);
int nextEntry(struct _reent* r, void* state, char* name, struct stat* st);
int closeDirectory(struct _reent* r, void* state);

}  // namespace sdmc
