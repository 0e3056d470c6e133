// The file-system client's commands, word for word as the service receives them, and what
// each one hands back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/services/fs.h>
#include <3ds/srv.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "sim/services/fs_user.h"
#include "tests/ipc/ipc_guest.h"
#include "tests/sdmc/sdmc_test_support.h"
#include "tests/support/guest.h"

namespace {

using ipctest::address;
using ipctest::kUntouched;
using sdmctest::ascii;
using sdmctest::ScratchCard;
using ::testing::ElementsAreArray;

// Looks the service up in the current kernel on every call instead of keeping a pointer, so each
// test sees the service of its own run. The cast is static: it relies on the object registered as
// fs:USER really being an FsUserService.
const quill::sim::FsUserService& fsUser() {
  return *static_cast<quill::sim::FsUserService*>(
      quill::sim::HostThreadBackend::currentKernel()->findService("fs:USER"));
}

// The last request a service got: fs:USER's, or that of the open files or directories.
std::vector<uint32_t> lastWords(const std::string& service) {
  // Requests on an open file or directory travel on that object's own session, so they are logged
  // in the service's file and directory lists rather than under a service name. Any name other
  // than these two is passed on to ipctest::received.
  const quill::sim::RequestLog& log = service == "fs:file"  ? fsUser().files().received
                                      : service == "fs:dir" ? fsUser().directories().received
                                                            : ipctest::received(service);
  // An empty log gives an empty vector, since back() needs at least one element. The caller then
  // sees a mismatch with the expected words.
  return log.empty() ? std::vector<uint32_t>{} : log.back().words;
}

// 64-bit values such as archives, offsets and sizes are sent as two words, the low one first: an
// offset of 2 goes out as 2, 0.
u32 lo(u64 v) {
  return static_cast<u32>(v);
}
u32 hi(u64 v) {
  return static_cast<u32>(v >> 32);
}
// The static buffer descriptor of a path: its size from bit 14, the buffer id from bit 10.
u32 pathDescriptor(const FS_Path& path, unsigned id) {
  // Size 10 with buffer id 2, for example, gives 0x28000 | 0x800 | 0x2 = 0x28802. The low bits 0x2
  // mark the word as a static buffer descriptor, and the buffer's address follows it in the
  // command.
  return path.size << 14 | id << 10 | 0x2;
}

// One row of the command table. The name only labels failures, while the service chooses the log
// in which lastWords looks for the request.
struct Case {
  const char* name;
  const char* service;
  // Sends the command (returning its result) and gives the words it must have sent.
  std::function<Result(std::vector<uint32_t>&)> send;
};

// Runs each command against a real scratch folder and compares the whole request, header included.
// A header holds the command id in its upper half, the count of plain words from bit 6 and the
// count of descriptor words in the low bits: 0x080201C2 is command 0x0802 with 7 plain and 2
// descriptor words, so 10 words with the header itself.
TEST(FsCommands, EveryCommandSendsTheConsolesWords) {
  ScratchCard card;
  card.write("file.txt", "0123456789");
  quill::sim::RunOptions options;
  options.sdmcDir = card.path();
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(fsInit(), 0);
    const FS_Archive archive = sdmctest::openCard();
    static const char kFile[] = "/file.txt", kOther[] = "/other.txt", kDir[] = "/dir",
                      kMoved[] = "/moved", kRoot[] = "/";
    const FS_Path file = ascii(kFile), other = ascii(kOther), dir = ascii(kDir),
                  moved = ascii(kMoved), root = ascii(kRoot), empty = fsMakePath(PATH_EMPTY, "");
    // Filled by the open commands and used by the cases after them; the lambdas capture them by
    // reference, so a handle stored by one case is seen by the next.
    Handle handle = 0, dirHandle = 0;
    static char buffer[16];
    static FS_DirectoryEntry entries[2];
    u32 count = 0;
    u64 size = 0;
    FS_ArchiveResource resource;

    // The order matters, as each case works on what earlier ones left: the file is opened, used
    // and closed, other.txt is created, renamed and deleted, and the directory goes the same way.
    // A case that is moved or dropped can make later ones fail.
    const Case cases[] = {
        {"OpenFile", "fs:USER",
         [&](auto& words) {
           // The path's address is expected to be that of kFile itself, so the client must pass
           // the app's own string and not a copy. The 3 is FS_OPEN_READ | FS_OPEN_WRITE; the Write
           // case later needs the write flag.
           words = {0x080201C2,
                    0,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    file.size,
                    3,
                    0,
                    pathDescriptor(file, 0),
                    address(kFile)};
           return FSUSER_OpenFile(&handle, archive, file, FS_OPEN_READ | FS_OPEN_WRITE, 0);
         }},
        {"Read", "fs:file",
         [&](auto& words) {
           // The offset takes two words (2, 0) and the length one. In 0x10C the length sits from
           // bit 4, 16 << 4 = 0x100, and the low bits 0xC say that the service writes the buffer.
           words = {0x080200C2, 2, 0, 16, 0x10C /* 16 bytes, written */, address(buffer)};
           return FSFILE_Read(handle, &count, 2, buffer, 16);
         }},
        {"Write", "fs:file",
         [&](auto& words) {
           // Three bytes at offset 5 end at 8, within the file's 10, so the size does not change.
           // The low bits 0xA mark a buffer the service only reads.
           words = {0x08030102, 5, 0, 3, FS_WRITE_FLUSH, 0x3A /* 3 bytes, read */, address(buffer)};
           return FSFILE_Write(handle, &count, 5, buffer, 3, FS_WRITE_FLUSH);
         }},
        {"GetSize", "fs:file",
         [&](auto& words) {
           words = {0x08040000};
           return FSFILE_GetSize(handle, &size);
         }},
        {"SetSize", "fs:file",
         [&](auto& words) {
           // Cuts the file to its first four bytes, which also drops what the Write case put at
           // offset 5. The check after the run relies on this.
           words = {0x08050080, 4, 0};
           return FSFILE_SetSize(handle, 4);
         }},
        {"Flush", "fs:file",
         [&](auto& words) {
           words = {0x08090000};
           return FSFILE_Flush(handle);
         }},
        {"Close", "fs:file",
         [&](auto& words) {
           words = {0x08080000};
           return FSFILE_Close(handle);
         }},
        {"OpenFileDirectly", "fs:USER",
         [&](auto& words) {
           // Archive and file path go in one command, so there are two descriptors. The archive's
           // path uses buffer id 2 and comes first, the file's uses id 0; the size words (1 and
           // file.size) keep the same order.
           words = {0x08030204,
                    0,
                    ARCHIVE_SDMC,
                    PATH_EMPTY,
                    1,
                    PATH_ASCII,
                    file.size,
                    FS_OPEN_READ,
                    0,
                    pathDescriptor(empty, 2),
                    address(empty.data),
                    pathDescriptor(file, 0),
                    address(kFile)};
           // The result is kept before closing, so that the close cannot hide a failed open. The
           // close is logged with the files' requests, which leaves the open as the last one in
           // fs:USER's log.
           const Result rc =
               FSUSER_OpenFileDirectly(&handle, ARCHIVE_SDMC, empty, file, FS_OPEN_READ, 0);
           FSFILE_Close(handle);
           return rc;
         }},
        {"CreateFile", "fs:USER",
         [&](auto& words) {
           // The new file's size, 0x20, is a 64-bit value and so fills two words, 0x20 and 0.
           words = {0x08080202,     0, lo(archive), hi(archive), PATH_ASCII,
                    other.size,     0, 0x20,        0,           pathDescriptor(other, 0),
                    address(kOther)};
           return FSUSER_CreateFile(archive, other, 0, 0x20);
         }},
        {"RenameFile", "fs:USER",
         [&](auto& words) {
           // The archive appears twice, once for each path, which makes 9 plain words. The old and
           // new paths need separate static buffers, ids 1 and 2, where commands with a single
           // path use id 0.
           words = {0x08050244,
                    0,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    other.size,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    moved.size,
                    pathDescriptor(other, 1),
                    address(kOther),
                    pathDescriptor(moved, 2),
                    address(kMoved)};
           return FSUSER_RenameFile(archive, other, archive, moved);
         }},
        {"DeleteFile", "fs:USER",
         [&](auto& words) {
           words = {0x08040142,
                    0,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    moved.size,
                    pathDescriptor(moved, 0),
                    address(kMoved)};
           return FSUSER_DeleteFile(archive, moved);
         }},
        {"CreateDirectory", "fs:USER",
         [&](auto& words) {
           words = {0x08090182,   0,        lo(archive), hi(archive),
                    PATH_ASCII,   dir.size, 0,           pathDescriptor(dir, 0),
                    address(kDir)};
           return FSUSER_CreateDirectory(archive, dir, 0);
         }},
        {"OpenDirectory", "fs:USER",
         [&](auto& words) {
           // Unlike the other commands that take a path in an archive, this one has no zero word
           // ahead of the archive, hence only 4 plain words in the header.
           words = {0x080B0102,    lo(archive), hi(archive),
                    PATH_ASCII,    root.size,   pathDescriptor(root, 0),
                    address(kRoot)};
           return FSUSER_OpenDirectory(&dirHandle, archive, root);
         }},
        {"Read (directory)", "fs:dir",
         [&](auto& words) {
           // An entry is 0x228 bytes, so two make 0x450; shifted up by 4 and joined with 0xC that
           // gives 0x450C.
           words = {0x08010042, 2, 0x450C /* two entries, written */, address(entries)};
           return FSDIR_Read(dirHandle, &count, 2, entries);
         }},
        {"Close (directory)", "fs:dir",
         [&](auto& words) {
           words = {0x08020000};
           return FSDIR_Close(dirHandle);
         }},
        {"RenameDirectory", "fs:USER",
         [&](auto& words) {
           // The name /moved is free again here because the DeleteFile case removed the file that
           // held it.
           words = {0x080A0244,
                    0,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    dir.size,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    moved.size,
                    pathDescriptor(dir, 1),
                    address(kDir),
                    pathDescriptor(moved, 2),
                    address(kMoved)};
           return FSUSER_RenameDirectory(archive, dir, archive, moved);
         }},
        {"DeleteDirectory", "fs:USER",
         [&](auto& words) {
           words = {0x08060142,
                    0,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    moved.size,
                    pathDescriptor(moved, 0),
                    address(kMoved)};
           return FSUSER_DeleteDirectory(archive, moved);
         }},
        {"DeleteDirectoryRecursively", "fs:USER",
         [&](auto& words) {
           words = {0x08070142,
                    0,
                    lo(archive),
                    hi(archive),
                    PATH_ASCII,
                    dir.size,
                    pathDescriptor(dir, 0),
                    address(kDir)};
           // The directory was renamed and deleted by the cases before, so it is made anew. This
           // must come before the deletion, since only the last request to fs:USER is compared.
           FSUSER_CreateDirectory(archive, dir, 0);
           return FSUSER_DeleteDirectoryRecursively(archive, dir);
         }},
        {"GetFreeBytes", "fs:USER",
         [&](auto& words) {
           words = {0x08120080, lo(archive), hi(archive)};
           return FSUSER_GetFreeBytes(&size, archive);
         }},
        {"GetSdmcArchiveResource", "fs:USER",
         [&](auto& words) {
           words = {0x08140000};
           return FSUSER_GetSdmcArchiveResource(&resource);
         }},
    };
    // send must run before the comparison, because it fills the expected words as well as sending
    // the command. EXPECT keeps the loop going after a failure, so one broken command can show up
    // again in the cases that depend on it.
    for (const Case& c : cases) {
      std::vector<uint32_t> expected;
      EXPECT_EQ(c.send(expected), 0) << c.name;
      EXPECT_THAT(lastWords(c.service), ElementsAreArray(expected)) << c.name;
    }
    FSUSER_CloseArchive(archive);
    fsExit();
    srvExit();
  });
  // Read on the host once the app has ended: the four bytes left by SetSize, and no trace of the
  // files and directories the other cases made.
  EXPECT_EQ(card.read("file.txt"), "0123");
  EXPECT_THAT(card.entries(), ElementsAreArray({"file.txt"}));
}

// Outputs are stored only when the command succeeds; a failed one leaves them as they were.
TEST(FsCommands, OutputsOnlyOnSuccess) {
  ScratchCard card;
  card.write("ten.txt", "0123456789");
  quill::sim::RunOptions options;
  options.sdmcDir = card.path();
  // A fixed card size, so that the free space and the cluster count below can be worked out
  // exactly.
  options.sdmcSize = 0x100000;
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(fsInit(), 0);
    const FS_Archive archive = sdmctest::openCard();
    static const char kTen[] = "/ten.txt", kMissing[] = "/missing.txt";
    // Starts from a marker value, so that a store by the failed open would show; the successful
    // open after it must then replace the marker.
    Handle handle = kUntouched;
    EXPECT_EQ(FSUSER_OpenFile(&handle, archive, ascii(kMissing), FS_OPEN_READ, 0),
              sdmctest::kNotFound);
    EXPECT_EQ(handle, kUntouched);
    ASSERT_EQ(FSUSER_OpenFile(&handle, archive, ascii(kTen), FS_OPEN_READ, 0), 0);
    EXPECT_NE(handle, kUntouched);

    static char buffer[16];
    u32 count = kUntouched;
    // Past the end reads nothing; a short read says how much it read.
    EXPECT_EQ(FSFILE_Read(handle, &count, 20, buffer, 16), 0);
    EXPECT_EQ(count, 0u);
    // Only the bytes 6 to 9 of the ten remain, so 4 of the 16 asked for arrive and the call still
    // succeeds.
    EXPECT_EQ(FSFILE_Read(handle, &count, 6, buffer, 16), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // Put back to the marker because the read left 4 here. The write then fails, as the file was
    // opened for reading only, and must not touch the count.
    count = kUntouched;
    EXPECT_EQ(FSFILE_Write(handle, &count, 0, buffer, 4, 0), sdmctest::kWrongOpenMode);
    EXPECT_EQ(count, kUntouched);

    u64 size = 0;
    EXPECT_EQ(FSFILE_GetSize(handle, &size), 0);
    EXPECT_EQ(size, 10u);
    u64 freeBytes = 0;
    EXPECT_EQ(FSUSER_GetFreeBytes(&freeBytes, archive), 0);
    // Free space is counted in bytes, not in whole clusters: the ten-byte file takes exactly 10
    // from the card's 0x100000.
    EXPECT_EQ(freeBytes, 0x100000u - 10);
    FS_ArchiveResource resource{};
    EXPECT_EQ(FSUSER_GetSdmcArchiveResource(&resource), 0);
    EXPECT_EQ(resource.clusterSize, 0x8000u);
    // 0x100000 / 0x8000 = 32 clusters.
    EXPECT_EQ(resource.totalClusters, 0x100000u / 0x8000);
    EXPECT_EQ(FSFILE_Close(handle), 0);
    // The session is gone with its handle: the kernel refuses what is sent on it.
    EXPECT_EQ(FSFILE_GetSize(handle, &size), ipctest::kInvalidHandle);
    fsExit();
    srvExit();
  });
}

}  // namespace
