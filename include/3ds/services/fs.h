/* The file-system service client ("fs:USER"): the session and the archive commands the SD
 * card device needs. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* An open archive, as the service names it. */
typedef u64 FS_Archive;

typedef enum {
  ARCHIVE_SDMC = 9,
} FS_ArchiveID;

typedef enum {
  PATH_INVALID = 0,
  PATH_EMPTY = 1,
  PATH_BINARY = 2,
  PATH_ASCII = 3,
  PATH_UTF16 = 4,
} FS_PathType;

/* Opens the session and initialises it on the first call; later calls only count. */
Result fsInit(void);
/* Releases one fsInit; the last one closes the session. */
void fsExit(void);
/* The session handle (0 while closed). */
Handle* fsGetSessionHandle(void);

/* Tells the service which process the session belongs to (Initialize). */
Result FSUSER_Initialize(Handle session);
/* Opens archive `archiveId` at the path of `pathSize` bytes at `path`, read as `pathType`;
 * *out receives the archive only on success. */
Result FSUSER_OpenArchive(FS_Archive* out, u32 archiveId, u32 pathType, const void* path,
                          u32 pathSize);
Result FSUSER_CloseArchive(FS_Archive archive);

QUILL_EXTERN_C_END
