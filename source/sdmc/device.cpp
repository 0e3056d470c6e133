// The SD card device's operation table: the runtime library reaches the card through it.
#include "sdmc/sdmc_internal.h"

// Routes the C library's file, path and directory calls on "sdmc:" to this device's functions. The
// runtime sets aside structSize bytes per open file, which file calls fetch by descriptor, and
// dirStateSize bytes per open directory, passed as `state`. Operations not listed stay null.
extern "C" const devoptab_t dotab_sdmc = {
    .name = "sdmc",
    .structSize = sizeof(sdmc::OpenFile),
    .write_r = sdmc::writeFile,
    .read_r = sdmc::readFile,
    .open_r = sdmc::openFile,
    .close_r = sdmc::closeFile,
    .seek_r = sdmc::seekFile,
    .fstat_r = sdmc::statFile,
    .ftruncate_r = sdmc::truncateFile,
    .fsync_r = sdmc::syncFile,
    .stat_r = sdmc::statPath,
    .unlink_r = sdmc::unlinkPath,
    .rename_r = sdmc::renamePath,
    .mkdir_r = sdmc::makeDirectory,
    .rmdir_r = sdmc::removeDirectory,
    .chdir_r = sdmc::enterDirectory,
    .dirStateSize = sizeof(sdmc::OpenDirectory),
    .diropen_r = sdmc::openDirectory,
    .dirnext_r = sdmc::nextEntry,
    .dirclose_r = sdmc::closeDirectory,
    .statvfs_r = sdmc::statCard,
};
