// sdmcInit and sdmcExit: the SD card archive, and the device that makes it the runtime
// library's "sdmc:" and the default directory.
#include <3ds/sdmc.h>

#include <3ds/services/fs.h>

#include "internal.h"
#include "sdmc/sdmc_internal.h"
#include "system/files/files.h"

namespace {

// The device table has no slot for the card, or a device named "sdmc" is there already: the
// runtime's own result, permanent and out of resource, of the application's module.
constexpr Result kNoDeviceSlot = static_cast<Result>(0xD863FBF3);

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
  if (!files::addDevice(&dotab_sdmc)) {
    FSUSER_CloseArchive(sdmcArchive);
    fsExit();
    return kNoDeviceSlot;
  }
  sdmcOpen = true;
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
