// The file-system service client. Each command function sends one command; a file or
// directory, once opened, is a session of its own, and the FSFILE_/FSDIR_ commands go there.
#include <3ds/services/fs.h>

#include <3ds/srv.h>
#include <3ds/svc.h>

#include <string.h>

#include "services/ipc_command.h"
#include "services/ref_count.h"

// Turns each file-system call into one request and returns its result. fsInit and fsExit manage a
// counted session in fsuHandle, which the FSUSER_ commands after FSUSER_Initialize use. Opening a
// file or directory yields a separate handle that the caller must close with FSFILE_Close or
// FSDIR_Close. Paths are only pointed to, so their bytes must stay valid until the command
// returns.
static_assert(sizeof(FS_DirectoryEntry) == 0x228, "the service writes entries of 0x228 bytes");

namespace {

Handle fsuHandle;
s32 fsuRefCount;

// Every request that names a file or directory carries its path the same way: its type and
// size as normal words, its bytes in static buffer `id`.
ipc::StaticBuffer pathBuffer(const FS_Path& path, unsigned id) {
  return ipc::StaticBuffer{path.data, path.size, id};
}

// First word of the requests that have a transaction field. FSUSER_OpenDirectory has none: adding
// it there would shift the archive and path words.
constexpr u32 kNoTransaction = 0;

}  // namespace

extern "C" {

// Measures text paths in bytes, terminator included. They must be non-null and terminated, and
// must outlive the result, which keeps the caller's pointer. For a type not handled here the size
// stays 0, so a path with bytes needs its size set by the caller.
FS_Path fsMakePath(FS_PathType type, const void* path) {
  FS_Path made = {type, 0, path};
  if (type == PATH_ASCII) {
    made.size = static_cast<u32>(strlen(static_cast<const char*>(path)) + 1);
  } else if (type == PATH_UTF16) {
    const u16* units = static_cast<const u16*>(path);
    u32 n = 0;
    while (units[n] != 0) ++n;
    // Two bytes per unit, terminator included: a path of two units gives n = 2 and a size of 6.
    made.size = (n + 1) * 2;
  } else if (type == PATH_EMPTY) {
    // The caller's pointer is dropped, so null is fine for this type; the one byte sent is the
    // literal's terminator.
    made = {type, 1, ""};
  }
  return made;
}

Result fsInit(void) {
  if (!refcount::acquireFirst(&fsuRefCount)) return 0;

  // A refused lookup still leaves a word in the handle: it is no session and must not be
  // kept, or fsExit would close whatever handle happens to have that value.
  Handle session;
  Result rc = srvGetServiceHandle(&session, "fs:USER");
  if (R_SUCCEEDED(rc)) {
    // Stored before the initialize command's result is known, so that fsExit below can close the
    // session if that command is refused.
    fsuHandle = session;
    rc = FSUSER_Initialize(fsuHandle);
  }
  // Gives back the reference taken above, so a later fsInit connects afresh. After a failed lookup
  // fsuHandle is still 0 and nothing is closed.
  if (R_FAILED(rc)) fsExit();
  return rc;
}

void fsExit(void) {
  if (!refcount::releaseLast(&fsuRefCount)) return;
  if (fsuHandle != 0) svcCloseHandle(fsuHandle);
  fsuHandle = 0;
}

// Points at the live variable, not a copy: it reads 0 once the last fsExit has run.
Handle* fsGetSessionHandle(void) {
  return &fsuHandle;
}

Result FSUSER_Initialize(Handle session) {
  return ipc::send<0x08010002>(session, ipc::CurProcessHandle{}).result();
}

Result FSUSER_OpenArchive(FS_Archive* out, FS_ArchiveID id, FS_Path path) {
  return ipc::send<0x080C00C2>(fsuHandle, id, path.type, path.size, pathBuffer(path, 0))
      .copyOnSuccess(ipc::out(2, out));
}

Result FSUSER_CloseArchive(FS_Archive archive) {
  return ipc::send<0x080E0080>(fsuHandle, archive).result();
}

// Reply word 2 is the descriptor that announces a handle and word 3 the handle itself, hence the
// index 3.
Result FSUSER_OpenFile(Handle* out, FS_Archive archive, FS_Path path, u32 openFlags,
                       u32 attributes) {
  return ipc::send<0x080201C2>(fsuHandle, kNoTransaction, archive, path.type, path.size, openFlags,
                               attributes, pathBuffer(path, 0))
      .copyOnSuccess(ipc::out(3, out));
}

// Two paths travel in one request, so each needs its own static buffer: 2 for the archive path, 0
// for the file path.
Result FSUSER_OpenFileDirectly(Handle* out, FS_ArchiveID id, FS_Path archivePath, FS_Path filePath,
                               u32 openFlags, u32 attributes) {
  return ipc::send<0x08030204>(fsuHandle, kNoTransaction, id, archivePath.type, archivePath.size,
                               filePath.type, filePath.size, openFlags, attributes,
                               pathBuffer(archivePath, 2), pathBuffer(filePath, 0))
      .copyOnSuccess(ipc::out(3, out));
}

Result FSUSER_DeleteFile(FS_Archive archive, FS_Path path) {
  return ipc::send<0x08040142>(fsuHandle, kNoTransaction, archive, path.type, path.size,
                               pathBuffer(path, 0))
      .result();
}

// The header counts the arguments: 0x244 is nine normal words (0x244 >> 6) and four translate
// words (the low six bits). The nine are the transaction, two for each 64-bit archive, and a type
// and size for each path; each static buffer takes two of the four.
Result FSUSER_RenameFile(FS_Archive srcArchive, FS_Path srcPath, FS_Archive dstArchive,
                         FS_Path dstPath) {
  return ipc::send<0x08050244>(fsuHandle, kNoTransaction, srcArchive, srcPath.type, srcPath.size,
                               dstArchive, dstPath.type, dstPath.size, pathBuffer(srcPath, 1),
                               pathBuffer(dstPath, 2))
      .result();
}

Result FSUSER_DeleteDirectory(FS_Archive archive, FS_Path path) {
  return ipc::send<0x08060142>(fsuHandle, kNoTransaction, archive, path.type, path.size,
                               pathBuffer(path, 0))
      .result();
}

Result FSUSER_DeleteDirectoryRecursively(FS_Archive archive, FS_Path path) {
  return ipc::send<0x08070142>(fsuHandle, kNoTransaction, archive, path.type, path.size,
                               pathBuffer(path, 0))
      .result();
}

Result FSUSER_CreateFile(FS_Archive archive, FS_Path path, u32 attributes, u64 fileSize) {
  return ipc::send<0x08080202>(fsuHandle, kNoTransaction, archive, path.type, path.size, attributes,
                               fileSize, pathBuffer(path, 0))
      .result();
}

Result FSUSER_CreateDirectory(FS_Archive archive, FS_Path path, u32 attributes) {
  return ipc::send<0x08090182>(fsuHandle, kNoTransaction, archive, path.type, path.size, attributes,
                               pathBuffer(path, 0))
      .result();
}

Result FSUSER_RenameDirectory(FS_Archive srcArchive, FS_Path srcPath, FS_Archive dstArchive,
                              FS_Path dstPath) {
  return ipc::send<0x080A0244>(fsuHandle, kNoTransaction, srcArchive, srcPath.type, srcPath.size,
                               dstArchive, dstPath.type, dstPath.size, pathBuffer(srcPath, 1),
                               pathBuffer(dstPath, 2))
      .result();
}

Result FSUSER_OpenDirectory(Handle* out, FS_Archive archive, FS_Path path) {
  return ipc::send<0x080B0102>(fsuHandle, archive, path.type, path.size, pathBuffer(path, 0))
      .copyOnSuccess(ipc::out(3, out));
}

Result FSUSER_GetFreeBytes(u64* freeBytes, FS_Archive archive) {
  return ipc::send<0x08120080>(fsuHandle, archive).copyOnSuccess(ipc::out(2, freeBytes));
}

Result FSUSER_GetSdmcArchiveResource(FS_ArchiveResource* resource) {
  return ipc::send<0x08140000>(fsuHandle).copyOnSuccess(ipc::out(2, resource));
}

Result FSFILE_Read(Handle file, u32* bytesRead, u64 offset, void* buffer, u32 size) {
  return ipc::send<0x080200C2>(file, offset, size, ipc::Buffer{buffer, size, IPC_BUFFER_W})
      .copyOnSuccess(ipc::out(2, bytesRead));
}

Result FSFILE_Write(Handle file, u32* bytesWritten, u64 offset, const void* buffer, u32 size,
                    u32 flags) {
  return ipc::send<0x08030102>(file, offset, size, flags, ipc::Buffer{buffer, size, IPC_BUFFER_R})
      .copyOnSuccess(ipc::out(2, bytesWritten));
}

Result FSFILE_GetSize(Handle file, u64* size) {
  return ipc::send<0x08040000>(file).copyOnSuccess(ipc::out(2, size));
}

Result FSFILE_SetSize(Handle file, u64 size) {
  return ipc::send<0x08050080>(file, size).result();
}

Result FSFILE_Flush(Handle file) {
  return ipc::send<0x08090000>(file).result();
}

// The command needs the handle, so it goes first. The handle is then closed even if the command
// failed, so it must not be used or closed again; the caller gets the command's result.
Result FSFILE_Close(Handle file) {
  const Result rc = ipc::send<0x08080000>(file).result();
  svcCloseHandle(file);
  return rc;
}

// The entries array must hold entryCount records: 16 of them make a buffer of 16 * 0x228 = 0x2280
// bytes.
Result FSDIR_Read(Handle dir, u32* entriesRead, u32 entryCount, FS_DirectoryEntry* entries) {
  return ipc::send<0x08010042>(
             dir, entryCount,
             ipc::Buffer{entries, entryCount * sizeof(FS_DirectoryEntry), IPC_BUFFER_W})
      .copyOnSuccess(ipc::out(2, entriesRead));
}

Result FSDIR_Close(Handle dir) {
  const Result rc = ipc::send<0x08020000>(dir).result();
  svcCloseHandle(dir);
  return rc;
}

}  // extern "C"
