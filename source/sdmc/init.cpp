// sdmcInit and sdmcExit: the SD card archive, and the device that makes it the runtime
// library's "sdmc:" and the default directory.
#include <3ds/sdmc.h>

#include <3ds/services/fs.h>

#include "internal.h"
#include "sdmc/sdmc_internal.h"
#include "system/files/files.h"

namespace {

FS_Archive sdmcArchive;
bool sdmcOpen;

}  // namespace

FS_Archive sdmc::archive() {
  return sdmcArchive;
}

extern "C" {

Result sdmcInit(void) {
  if (sdmcOpen) return 0;

  Result rc = fsInit();
  if (R_FAILED(rc)) return rc;
  rc = FSUSER_OpenArchive(&sdmcArchive, ARCHIVE_SDMC, fsMakePath(PATH_EMPTY, ""));
  if (R_FAILED(rc)) {
    fsExit();
    return rc;
  }
  sdmcOpen = true;
  // The table has a dozen slots for devices and the card is the first to want one.
  files::addDevice(&dotab_sdmc);
  files::setDefaultDirectory(&dotab_sdmc, "sdmc:/");
  return 0;
}

Result sdmcExit(void) {
  if (!sdmcOpen) return 0;

  files::removeDevice(__getreent(), &dotab_sdmc);
  Result rc = FSUSER_CloseArchive(sdmcArchive);
  sdmcOpen = false;
  fsExit();
  return rc;
}

}  // extern "C"
