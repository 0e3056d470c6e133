// The device's operations on paths. The service has no command that tells a file from a
// directory by its path, so stat opens it as a file and, when it is a directory, as one.
#include <errno.h>
#include <string.h>

#include "sdmc/sdmc_internal.h"

namespace sdmc {

namespace {

constexpr Result kNotAFile = static_cast<Result>(0xE0C04702);
constexpr Result kAlreadyExists = static_cast<Result>(0xC82044BE);
constexpr u32 kNameMax = 255;

}  // namespace

int statPath(struct _reent* r, const char* path, struct stat* st) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  memset(st, 0, sizeof *st);
  Handle handle = 0;
  Result rc = FSUSER_OpenFile(&handle, archive(), card.path, FS_OPEN_READ, 0);
  if (R_SUCCEEDED(rc)) {
    u64 size = 0;
    rc = FSFILE_GetSize(handle, &size);
    FSFILE_Close(handle);
    if (R_FAILED(rc)) return fail(r, rc);
    st->st_mode = S_IFREG | 0666;
    st->st_size = static_cast<off_t>(size);
    st->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
  } else if (rc == kNotAFile) {
    rc = FSUSER_OpenDirectory(&handle, archive(), card.path);
    if (R_FAILED(rc)) return fail(r, rc);
    FSDIR_Close(handle);
    st->st_mode = S_IFDIR | 0777;
  } else {
    return fail(r, rc);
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

// As POSIX renames: a file over a file, or a directory over an empty directory, replaces it;
// the service itself renames only to a name that does not exist, so what is there goes first.
int renamePath(struct _reent* r, const char* oldPath, const char* newPath) {
  CardPath from, to;
  if (!toCardPath(r, oldPath, from) || !toCardPath(r, newPath, to)) return -1;
  bool directory = false;
  Result rc = FSUSER_RenameFile(archive(), from.path, archive(), to.path);
  if (rc == kNotAFile) {
    directory = true;
    rc = FSUSER_RenameDirectory(archive(), from.path, archive(), to.path);
  }
  if (rc == kAlreadyExists) {
    rc = directory ? FSUSER_DeleteDirectory(archive(), to.path)
                   : FSUSER_DeleteFile(archive(), to.path);
    if (R_SUCCEEDED(rc)) {
      rc = directory ? FSUSER_RenameDirectory(archive(), from.path, archive(), to.path)
                     : FSUSER_RenameFile(archive(), from.path, archive(), to.path);
    }
  }
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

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

int enterDirectory(struct _reent* r, const char* path) {
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  Handle handle = 0;
  const Result rc = FSUSER_OpenDirectory(&handle, archive(), card.path);
  if (R_FAILED(rc)) return fail(r, rc);
  FSDIR_Close(handle);
  return 0;
}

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
