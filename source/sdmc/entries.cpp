// The device's operations on paths (rename has a file of its own). The service has no command
// that tells a file from a directory by its path, so stat opens it as a file and, when it is a
// directory, as one.
#include <errno.h>
#include <string.h>

#include "sdmc/sdmc_internal.h"

namespace sdmc {

namespace {

// What the service answers when a directory is opened as a file; kindOf reads it as an answer, not
// a failure.
constexpr Result kNotAFile = static_cast<Result>(0xE0C04702);
constexpr u32 kNameMax = 255;

}  // namespace

// `directory` means something only when the result is a success: it stays true if the directory
// open then fails. `size` may be null and is written only when the path opened as a file.
Result kindOf(const FS_Path& path, bool& directory, u64* size) {
  Handle handle = 0;
  Result rc = FSUSER_OpenFile(&handle, archive(), path, FS_OPEN_READ, 0);
  directory = rc == kNotAFile;
  if (R_SUCCEEDED(rc)) {
    u64 bytes = 0;
    rc = FSFILE_GetSize(handle, &bytes);
    // Closed whether or not the size was read; the result returned stays GetSize's.
    FSFILE_Close(handle);
    if (size != nullptr) *size = bytes;
  } else if (directory) {
    // This result replaces kNotAFile, so a directory that opens comes back as a success.
    rc = FSUSER_OpenDirectory(&handle, archive(), path);
    if (R_SUCCEEDED(rc)) FSDIR_Close(handle);
  }
  return rc;
}

int statPath(struct _reent* r, const char* path, struct stat* st) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  memset(st, 0, sizeof *st);
  bool directory = false;
  u64 size = 0;
  const Result rc = kindOf(card.path, directory, &size);
  if (R_FAILED(rc)) return fail(r, rc);
  if (directory) {
    st->st_mode = S_IFDIR | 0777;
  } else {
    st->st_mode = S_IFREG | 0666;
    st->st_size = static_cast<off_t>(size);
    // Blocks of 512 bytes, rounded up: 513 bytes make 2, an empty file 0.
    st->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
  }
  st->st_nlink = 1;
  st->st_blksize = 0x2000;
  return 0;
}

int unlinkPath(struct _reent* r, const char* path) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  const Result rc = FSUSER_DeleteFile(archive(), card.path);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

// The mode is dropped; statPath reports 0777 for every directory.
int makeDirectory(struct _reent* r, const char* path, int) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  const Result rc = FSUSER_CreateDirectory(archive(), card.path, 0);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

int removeDirectory(struct _reent* r, const char* path) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  const Result rc = FSUSER_DeleteDirectory(archive(), card.path);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

// Opening the directory only proves that it exists and is one, so the session is closed at once
// and nothing is kept here.
int enterDirectory(struct _reent* r, const char* path) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  Handle handle = 0;
  const Result rc = FSUSER_OpenDirectory(&handle, archive(), card.path);
  if (R_FAILED(rc)) return fail(r, rc);
  FSDIR_Close(handle);
  return 0;
}

// The path is ignored, as the figures are the whole card's. Blocks are counted in clusters, so
// f_frsize must be the cluster size: 1000 free clusters of 32768 bytes read as 32768000 bytes
// free.
int statCard(struct _reent* r, const char*, struct statvfs* st) {
  FS_ArchiveResource resource;
  const Result rc = FSUSER_GetSdmcArchiveResource(&resource);
  if (R_FAILED(rc)) return fail(r, rc);
  memset(st, 0, sizeof *st);
  st->f_bsize = resource.clusterSize;
  st->f_frsize = resource.clusterSize;
  st->f_blocks = resource.totalClusters;
  st->f_bfree = resource.freeClusters;
  st->f_bavail = resource.freeClusters;
  st->f_namemax = kNameMax;
  return 0;
}

}  // namespace sdmc
