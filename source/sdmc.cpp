// The SD card device. The app opens no file, so all it keeps is the SD card archive, open
// from sdmcInit to sdmcExit.
#include <3ds/sdmc.h>

#include <3ds/services/fs.h>

namespace {

FS_Archive sdmcArchive;
bool sdmcOpen;

}  // namespace

extern "C" {

Result sdmcInit(void) {
  if (sdmcOpen) return 0;

  Result rc = fsInit();
  if (R_FAILED(rc)) return rc;
  // The archive's root is named by an empty path: one zero byte.
  static const char emptyPath[] = "";
  rc = FSUSER_OpenArchive(&sdmcArchive, ARCHIVE_SDMC, PATH_EMPTY, emptyPath, sizeof(emptyPath));
  if (R_FAILED(rc)) {
    fsExit();
    return rc;
  }
  sdmcOpen = true;
  return 0;
}

Result sdmcExit(void) {
  if (!sdmcOpen) return 0;

  Result rc = FSUSER_CloseArchive(sdmcArchive);
  sdmcOpen = false;
  fsExit();
  return rc;
}

}  // extern "C"
