/* The file-system service client ("fs:USER"): the session, the archive commands, and the
 * commands on files and directories, each on the session of the file or directory it opened.
 *
 * Paths travel as FS_Path: a type, a size in bytes that counts the terminating zero, and the
 * data (fsMakePath builds one from a C string). */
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

/* A path: `size` bytes at `data`, terminating zero included, read as `type`. */
typedef struct {
  FS_PathType type;
  u32 size;
  const void* data;
} FS_Path;

/* How a file is opened (OpenFile, OpenFileDirectly). Create needs write. */
enum {
  FS_OPEN_READ = BIT(0),
  FS_OPEN_WRITE = BIT(1),
  FS_OPEN_CREATE = BIT(2),
};

/* Write options: flush the file to the card before answering. */
enum {
  FS_WRITE_FLUSH = BIT(0),
};

/* Attributes of an entry (CreateFile, CreateDirectory, directory entries). */
enum {
  FS_ATTRIBUTE_DIRECTORY = BIT(0),
};

/* One entry of a directory, as FSDIR_Read delivers it (0x228 bytes). */
typedef struct {
  u16 name[0x106];      /* UTF-16, zero-terminated */
  char shortName[0x0A]; /* the 8.3 stem, upper case */
  char shortExt[4];     /* the 8.3 extension, upper case */
  u8 valid;
  u8 reserved;
  u32 attributes;
  u64 fileSize;
} FS_DirectoryEntry;

/* What the SD card is made of (GetSdmcArchiveResource). */
typedef struct {
  u32 sectorSize;
  u32 clusterSize;
  u32 totalClusters;
  u32 freeClusters;
} FS_ArchiveResource;

/* A path of `type` over the C string `path` (PATH_ASCII, PATH_EMPTY) or the zero-terminated
 * UTF-16 units at `path` (PATH_UTF16). */
FS_Path fsMakePath(FS_PathType type, const void* path);

/* Opens the session and initialises it on the first call; later calls only count. */
Result fsInit(void);
/* Releases one fsInit; the last one closes the session. */
void fsExit(void);
/* The session handle (0 while closed). */
Handle* fsGetSessionHandle(void);

/* Tells the service which process the session belongs to (Initialize). */
Result FSUSER_Initialize(Handle session);
/* Opens archive `id` at `path`; *out receives the archive only on success. */
Result FSUSER_OpenArchive(FS_Archive* out, FS_ArchiveID id, FS_Path path);
Result FSUSER_CloseArchive(FS_Archive archive);
/* Opens the file at `path` in `archive` with FS_OPEN_* `openFlags`; *out receives the file's
 * session only on success. */
Result FSUSER_OpenFile(Handle* out, FS_Archive archive, FS_Path path, u32 openFlags,
                       u32 attributes);
/* The same without an open archive: archive `id` at `archivePath`. */
Result FSUSER_OpenFileDirectly(Handle* out, FS_ArchiveID id, FS_Path archivePath, FS_Path filePath,
                               u32 openFlags, u32 attributes);
Result FSUSER_DeleteFile(FS_Archive archive, FS_Path path);
/* The new name must not exist. */
Result FSUSER_RenameFile(FS_Archive srcArchive, FS_Path srcPath, FS_Archive dstArchive,
                         FS_Path dstPath);
/* Deletes an empty directory. */
Result FSUSER_DeleteDirectory(FS_Archive archive, FS_Path path);
/* Deletes a directory and everything in it. */
Result FSUSER_DeleteDirectoryRecursively(FS_Archive archive, FS_Path path);
/* Creates a file of `fileSize` bytes (zeros); it must not exist. */
Result FSUSER_CreateFile(FS_Archive archive, FS_Path path, u32 attributes, u64 fileSize);
Result FSUSER_CreateDirectory(FS_Archive archive, FS_Path path, u32 attributes);
Result FSUSER_RenameDirectory(FS_Archive srcArchive, FS_Path srcPath, FS_Archive dstArchive,
                              FS_Path dstPath);
/* Opens the directory at `path`; *out receives its session only on success. */
Result FSUSER_OpenDirectory(Handle* out, FS_Archive archive, FS_Path path);
/* The bytes the archive has free; stored only on success. */
Result FSUSER_GetFreeBytes(u64* freeBytes, FS_Archive archive);
/* The SD card's sizes; stored only on success. */
Result FSUSER_GetSdmcArchiveResource(FS_ArchiveResource* resource);

/* Reads up to `size` bytes at `offset` into `buffer`; *bytesRead (stored only on success) is
 * less than `size` at the end of the file. */
Result FSFILE_Read(Handle file, u32* bytesRead, u64 offset, void* buffer, u32 size);
/* Writes `size` bytes at `offset`, growing the file as needed; FS_WRITE_* `flags`. */
Result FSFILE_Write(Handle file, u32* bytesWritten, u64 offset, const void* buffer, u32 size,
                    u32 flags);
Result FSFILE_GetSize(Handle file, u64* size);
Result FSFILE_SetSize(Handle file, u64 size);
Result FSFILE_Flush(Handle file);
/* Closes the file, then its session handle (which is closed whatever the service says). */
Result FSFILE_Close(Handle file);

/* Reads up to `entryCount` entries into `entries`; *entriesRead (stored only on success) is 0
 * once every entry was read. */
Result FSDIR_Read(Handle dir, u32* entriesRead, u32 entryCount, FS_DirectoryEntry* entries);
/* Closes the directory, then its session handle. */
Result FSDIR_Close(Handle dir);

QUILL_EXTERN_C_END
