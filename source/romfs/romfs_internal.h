// The RomFS device: a mounted image, read through the file-system service from the app's own
// file, and the operations the runtime library reaches it through (one table per mount, named
// as the mount).
#pragma once

#include <sys/stat.h>

#include <3ds/libc_hooks.h>
#include <3ds/synchronization.h>
#include <3ds/types.h>

#include "romfs/romfs_image.h"

namespace romfs {

constexpr size_t kNameBytes = 16;  // a mount's name with its zero

// The runtime's results for a mount, of the application's module: no room or the name taken
// (the same as sdmcInit's), an image that is no RomFS, and a name that is not mounted.
constexpr Result kNoDeviceSlot = static_cast<Result>(0xD863FBF3);
constexpr Result kMalformedImage = static_cast<Result>(0xD8A3FBF7);
constexpr Result kNotMounted = static_cast<Result>(0xD883FBF6);

struct Mount {
  char name[kNameBytes];
  devoptab_t device;
  Handle file;      // the app's own file, open for reading
  u64 imageOffset;  // where the image starts in it
  uint8_t* tables;  // the image's header and tables, read at mount
  Image image;
};

// The mount whose device a whole path ("name:/a/b") is on, with the rest ("/a/b") in `rest`.
Mount* mountOf(const char* path, const char** rest);

// Reads `size` bytes of the image at `offset` of the mount's file data; the bytes read.
Result readData(const Mount& m, u64 offset, void* buffer, u32 size, u32& done);

// What the device keeps for an open file (devoptab_fileState).
struct OpenFile {
  Mount* mount;
  File file;
  u64 position;
  LightLock lock;  // a read and the position it moves are one step for threads sharing it
};

// For an open directory: the next child directory, then the next file.
struct OpenDirectory {
  Mount* mount;
  uint32_t nextDir;
  uint32_t nextFile;
  uint32_t steps;  // links left before the walk is a cycle
};

// A path looked up on its mount: the stat of what it names, or -1 with r->_errno.
int find(struct _reent* r, const char* path, Found& found, Mount** mount);
void fillStat(const Found& found, struct stat* st);
// -1 with EROFS: the device changes nothing.
int readOnly(struct _reent* r);

int openFile(struct _reent* r, int fd, const char* path, int flags, int mode);
int closeFile(struct _reent* r, int fd);
ssize_t readFile(struct _reent* r, int fd, char* ptr, size_t len);
ssize_t writeFile(struct _reent* r, int fd, const char* ptr, size_t len);
off_t seekFile(struct _reent* r, int fd, off_t offset, int whence);
int statFile(struct _reent* r, int fd, struct stat* st);

int statPath(struct _reent* r, const char* path, struct stat* st);
int enterDirectory(struct _reent* r, const char* path);
int openDirectory(struct _reent* r, void* state, const char* path);
int nextEntry(struct _reent* r, void* state, char* name, struct stat* st);
int closeDirectory(struct _reent* r, void* state);

// The table every mount's device starts from; its name becomes the mount's.
extern const devoptab_t kDevice;

}  // namespace romfs
