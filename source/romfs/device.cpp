// The operation table each RomFS mount's device is a copy of: reads, seeks, stats and
// listings; whatever would change the file system is refused as read-only.
#include "romfs/romfs_internal.h"

namespace romfs {

namespace {

int refuseTruncate(struct _reent* r, int, off_t) {
  return readOnly(r);
}
int refusePath(struct _reent* r, const char*) {
  return readOnly(r);
}
int refuseRename(struct _reent* r, const char*, const char*) {
  return readOnly(r);
}
int refuseMkdir(struct _reent* r, const char*, int) {
  return readOnly(r);
}

}  // namespace

const devoptab_t kDevice = {
    .name = "romfs",
    .structSize = sizeof(OpenFile),
    .write_r = writeFile,
    .read_r = readFile,
    .open_r = openFile,
    .close_r = closeFile,
    .seek_r = seekFile,
    .fstat_r = statFile,
    .ftruncate_r = refuseTruncate,
    .stat_r = statPath,
    .unlink_r = refusePath,
    .rename_r = refuseRename,
    .mkdir_r = refuseMkdir,
    .rmdir_r = refusePath,
    .chdir_r = enterDirectory,
    .dirStateSize = sizeof(OpenDirectory),
    .diropen_r = openDirectory,
    .dirnext_r = nextEntry,
    .dirclose_r = closeDirectory,
};

}  // namespace romfs
