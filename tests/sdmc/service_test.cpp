// fs:USER and the sessions of its files and directories: how long a file stays open, what a
// listing holds, the card's room, the open flags, renames, what the trace says, and the card a
// run gets when it names no folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <3ds/services/fs.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "sim/services/fs_user.h"
#include "source/services/ipc_command.h"
#include "tests/ipc/ipc_guest.h"
#include "tests/sdmc/sdmc_test_support.h"
#include "tests/support/guest.h"

namespace {

namespace fs = std::filesystem;
using sdmctest::ascii;
using sdmctest::ScratchCard;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const quill::sim::FsUserService& fsUser() {
  return *static_cast<quill::sim::FsUserService*>(
      quill::sim::HostThreadBackend::currentKernel()->findService("fs:USER"));
}

// Runs `body` as the app with the file-system session up and the card's archive open.
void onCard(quill::sim::RunOptions options, const std::function<void(FS_Archive)>& body) {
  ipctest::runApp(options, [&] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(fsInit(), 0);
    const FS_Archive archive = sdmctest::openCard();
    body(archive);
    FSUSER_CloseArchive(archive);
    fsExit();
    srvExit();
  });
}

quill::sim::RunOptions cardOptions(const ScratchCard& card, uint64_t size = uint64_t{1} << 30) {
  quill::sim::RunOptions options;
  options.sdmcDir = card.path();
  options.sdmcSize = size;
  return options;
}

TEST(FsService, AFileStaysOpenUntilItsCloseOrItsHandleGoes) {
  ScratchCard card;
  card.write("f.txt", "abc");
  onCard(cardOptions(card), [](FS_Archive archive) {
    static const char kFile[] = "/f.txt";
    const size_t most = quill::sim::FsUserService::kMaxOpen;
    std::vector<Handle> handles(most);
    for (Handle& h : handles)
      ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kFile), FS_OPEN_READ, 0), 0);
    Handle extra = 0;
    EXPECT_EQ(FSUSER_OpenFile(&extra, archive, ascii(kFile), FS_OPEN_READ, 0),
              sdmctest::kTooManyOpenFiles);
    EXPECT_EQ(FSUSER_OpenDirectory(&extra, archive, ascii("/")), sdmctest::kTooManyOpenFiles);

    // Close closes the file and leaves the session, which then refuses everything.
    static char buffer[4];
    u32 count = 0;
    EXPECT_EQ(ipc::send<0x08080000>(handles[0]).result(), 0);
    EXPECT_EQ(FSFILE_Read(handles[0], &count, 0, buffer, 3), sdmctest::kClosed);
    EXPECT_EQ(fsUser().files().openCount(), most - 1);
    // Closing a handle without Close closes the file too.
    for (Handle h : handles) svcCloseHandle(h);
    EXPECT_EQ(fsUser().files().openCount(), 0u);
    for (Handle& h : handles)
      ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kFile), FS_OPEN_READ, 0), 0);
    // The run ends with them open: the process's end closes them (ipctest::runApp checks the
    // run ends normally).
  });
}

TEST(FsService, AListingIsSortedAndHoldsOnlyWhatTheCardCan) {
  ScratchCard card;
  card.write("b.txt", "bee");
  card.write("c.data", "12345");
  card.write("caf\xc3\xa9.txt", "");
  card.write("x:y", "a name the card cannot hold");
  fs::create_directory(card.path() / "a");
  fs::create_symlink("b.txt", card.path() / "link");
  ASSERT_EQ(mkfifo((card.path() / "pipe").c_str(), 0666), 0);
  onCard(cardOptions(card), [](FS_Archive archive) {
    static const char kRoot[] = "/";
    Handle dir = 0;
    ASSERT_EQ(FSUSER_OpenDirectory(&dir, archive, ascii(kRoot)), 0);
    static FS_DirectoryEntry entries[3];
    std::vector<std::u16string> names;
    std::vector<std::string> shortNames;
    std::vector<u32> attributes;
    std::vector<u64> sizes;
    for (;;) {
      u32 count = 0;
      ASSERT_EQ(FSDIR_Read(dir, &count, 3, entries), 0);
      if (count == 0) break;
      for (u32 i = 0; i < count; ++i) {
        names.emplace_back(reinterpret_cast<const char16_t*>(entries[i].name));
        shortNames.push_back(std::string(entries[i].shortName) + "." + entries[i].shortExt);
        attributes.push_back(entries[i].attributes);
        sizes.push_back(entries[i].fileSize);
        EXPECT_EQ(entries[i].valid, 1);
      }
    }
    quill::test::HostMemory host;
    EXPECT_THAT(names, ElementsAre(u"a", u"b.txt", u"c.data", u"caf\u00e9.txt"));
    EXPECT_THAT(shortNames, ElementsAre("A.", "B.TXT", "C.DAT", "CAF_.TXT"));
    EXPECT_THAT(attributes, ElementsAre(FS_ATTRIBUTE_DIRECTORY, 0u, 0u, 0u));
    EXPECT_THAT(sizes, ElementsAre(0u, 3u, 5u, 0u));
    FSDIR_Close(dir);
  });
}

// What is not a file or directory is refused wherever it is named, a pipe without waiting for
// a writer.
TEST(FsService, LinksAndPipesAreRefused) {
  ScratchCard card;
  card.write("b.txt", "bee");
  fs::create_symlink("b.txt", card.path() / "link");
  ASSERT_EQ(mkfifo((card.path() / "pipe").c_str(), 0666), 0);
  onCard(cardOptions(card), [](FS_Archive archive) {
    static const char kLink[] = "/link", kPipe[] = "/pipe", kLinked[] = "/link/x";
    Handle h = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FSUSER_OpenFile(&h, archive, ascii(kPipe), FS_OPEN_READ, 0), sdmctest::kAccessDenied);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(FSUSER_OpenFile(&h, archive, ascii(kLink), FS_OPEN_READ, 0), sdmctest::kAccessDenied);
    EXPECT_EQ(FSUSER_DeleteFile(archive, ascii(kLink)), sdmctest::kAccessDenied);
    EXPECT_EQ(FSUSER_DeleteFile(archive, ascii(kPipe)), sdmctest::kAccessDenied);
    EXPECT_EQ(FSUSER_CreateDirectory(archive, ascii(kLinked), 0), sdmctest::kAccessDenied);
  });
  EXPECT_EQ(card.read("b.txt"), "bee");
  EXPECT_TRUE(fs::is_symlink(card.path() / "link"));
}

TEST(FsService, TheCardsRoomFollowsItsFiles) {
  ScratchCard card;
  card.write("old.bin", std::string(0x1000, 'o'));
  onCard(cardOptions(card, 0x10000), [](FS_Archive archive) {
    static const char kNew[] = "/new.bin", kBig[] = "/big.bin", kDir[] = "/d", kInner[] = "/d/i";
    auto freeBytes = [archive] {
      u64 n = 0;
      EXPECT_EQ(FSUSER_GetFreeBytes(&n, archive), 0);
      return n;
    };
    EXPECT_EQ(freeBytes(), 0xF000u);
    EXPECT_EQ(FSUSER_CreateFile(archive, ascii(kNew), 0, 0x2000), 0);
    EXPECT_EQ(freeBytes(), 0xD000u);
    EXPECT_EQ(FSUSER_CreateFile(archive, ascii(kBig), 0, 0xD001), sdmctest::kOutOfSpace);
    Handle h = 0;
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kNew), FS_OPEN_READ | FS_OPEN_WRITE, 0), 0);
    static char piece[0x1000];
    u32 written = 0;
    // Overwriting takes no room, growing does, and what does not fit is not written at all.
    EXPECT_EQ(FSFILE_Write(h, &written, 0x1000, piece, sizeof piece, 0), 0);
    EXPECT_EQ(freeBytes(), 0xD000u);
    EXPECT_EQ(FSFILE_Write(h, &written, 0x2000, piece, sizeof piece, 0), 0);
    EXPECT_EQ(freeBytes(), 0xC000u);
    EXPECT_EQ(FSFILE_SetSize(h, 0xF001), sdmctest::kOutOfSpace);
    EXPECT_EQ(FSFILE_Write(h, &written, 0xF000, piece, 2, 0), sdmctest::kOutOfSpace);
    u64 size = 0;
    EXPECT_EQ(FSFILE_GetSize(h, &size), 0);
    EXPECT_EQ(size, 0x3000u);
    EXPECT_EQ(FSFILE_SetSize(h, 0x800), 0);
    EXPECT_EQ(freeBytes(), 0xE800u);
    FSFILE_Close(h);
    EXPECT_EQ(FSUSER_DeleteFile(archive, ascii(kNew)), 0);
    EXPECT_EQ(freeBytes(), 0xF000u);
    EXPECT_EQ(FSUSER_CreateDirectory(archive, ascii(kDir), 0), 0);
    EXPECT_EQ(FSUSER_CreateFile(archive, ascii(kInner), 0, 0x3000), 0);
    EXPECT_EQ(FSUSER_DeleteDirectory(archive, ascii(kDir)), sdmctest::kDirectoryNotEmpty);
    EXPECT_EQ(FSUSER_DeleteDirectoryRecursively(archive, ascii(kDir)), 0);
    EXPECT_EQ(freeBytes(), 0xF000u);
  });
  EXPECT_THAT(card.entries(), ElementsAre("old.bin"));
}

u64 freeBytesOf(FS_Archive archive) {
  u64 n = 0;
  EXPECT_EQ(FSUSER_GetFreeBytes(&n, archive), 0);
  return n;
}

// A file deleted while open keeps its clusters, as the console's card does: its bytes stay
// counted, follow what is written and truncated through its handles, and come back exactly at
// the last close, whether one delete or a recursive one took it.
TEST(FsService, AFileDeletedWhileOpenHoldsItsBytesUntilItsLastClose) {
  ScratchCard card;
  onCard(cardOptions(card, 0x10000), [](FS_Archive archive) {
    static const char kA[] = "/a.bin", kB[] = "/b.bin", kD[] = "/d", kE[] = "/d/e",
                      kInner[] = "/d/e/f.bin", kBeside[] = "/d/g.bin";
    static char piece[0x1000];
    u32 written = 0;
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kA), 0, 0x4000), 0);
    Handle one = 0, two = 0;
    ASSERT_EQ(FSUSER_OpenFile(&one, archive, ascii(kA), FS_OPEN_READ | FS_OPEN_WRITE, 0), 0);
    ASSERT_EQ(FSUSER_OpenFile(&two, archive, ascii(kA), FS_OPEN_READ | FS_OPEN_WRITE, 0), 0);
    ASSERT_EQ(FSUSER_DeleteFile(archive, ascii(kA)), 0);
    EXPECT_EQ(freeBytesOf(archive), 0xC000u);
    EXPECT_EQ(FSFILE_SetSize(one, 0x1000), 0);
    EXPECT_EQ(freeBytesOf(archive), 0xF000u);
    EXPECT_EQ(FSFILE_Write(two, &written, 0x2000, piece, sizeof piece, 0), 0);
    EXPECT_EQ(freeBytesOf(archive), 0xD000u);
    EXPECT_EQ(FSUSER_CreateFile(archive, ascii(kB), 0, 0xD001), sdmctest::kOutOfSpace);
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kB), 0, 0xD000), 0);
    EXPECT_EQ(FSFILE_Write(one, &written, 0x3000, piece, 1, 0), sdmctest::kOutOfSpace);
    FSFILE_Close(one);
    EXPECT_EQ(freeBytesOf(archive), 0u);
    FSFILE_Close(two);
    EXPECT_EQ(freeBytesOf(archive), 0x3000u);
    ASSERT_EQ(FSUSER_DeleteFile(archive, ascii(kB)), 0);
    EXPECT_EQ(freeBytesOf(archive), 0x10000u);

    ASSERT_EQ(FSUSER_CreateDirectory(archive, ascii(kD), 0), 0);
    ASSERT_EQ(FSUSER_CreateDirectory(archive, ascii(kE), 0), 0);
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kInner), 0, 0x2000), 0);
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kBeside), 0, 0x1000), 0);
    Handle inner = 0;
    ASSERT_EQ(FSUSER_OpenFile(&inner, archive, ascii(kInner), FS_OPEN_WRITE, 0), 0);
    ASSERT_EQ(FSUSER_DeleteDirectoryRecursively(archive, ascii(kD)), 0);
    EXPECT_EQ(freeBytesOf(archive), 0xE000u);
    EXPECT_EQ(FSFILE_Write(inner, &written, 0x2000, piece, sizeof piece, 0), 0);
    EXPECT_EQ(freeBytesOf(archive), 0xD000u);
    FSFILE_Close(inner);
    EXPECT_EQ(freeBytesOf(archive), 0x10000u);
  });
  EXPECT_THAT(card.entries(), ::testing::IsEmpty());
}

// A card filled to its last byte: every write that fit was kept whole, the first that did not
// was refused whole, and so is a single byte more.
TEST(FsService, ACardFilledToItsLastByte) {
  ScratchCard card;
  card.write("old.bin", std::string(0x100, 'o'));
  onCard(cardOptions(card, 0x10000), [](FS_Archive archive) {
    static const char kFill[] = "/fill.bin", kMore[] = "/more.bin";
    static char piece[0x1800];
    Handle h = 0;
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kFill), FS_OPEN_WRITE | FS_OPEN_CREATE, 0), 0);
    u64 at = 0;
    u32 written = 0;
    while (FSFILE_Write(h, &written, at, piece, sizeof piece, 0) == 0) at += written;
    EXPECT_EQ(at, 10u * sizeof piece);
    EXPECT_EQ(FSFILE_Write(h, &written, at, piece, sizeof piece, 0), sdmctest::kOutOfSpace);
    const u32 rest = static_cast<u32>(freeBytesOf(archive));
    EXPECT_EQ(rest, 0x10000u - 0x100u - at);
    ASSERT_EQ(FSFILE_Write(h, &written, at, piece, rest, 0), 0);
    EXPECT_EQ(written, rest);
    EXPECT_EQ(freeBytesOf(archive), 0u);
    EXPECT_EQ(FSFILE_Write(h, &written, at + rest, piece, 1, 0), sdmctest::kOutOfSpace);
    EXPECT_EQ(FSUSER_CreateFile(archive, ascii(kMore), 0, 1), sdmctest::kOutOfSpace);
    FSFILE_Close(h);
  });
  EXPECT_EQ(fs::file_size(card.path() / "fill.bin"), 0x10000u - 0x100u);
}

// FAT finds a name whatever its case and keeps the case it was made with: two names that
// differ only in case are one file, on every command.
TEST(FsService, NamesAreFoundWhateverTheirCase) {
  ScratchCard card;
  onCard(cardOptions(card), [](FS_Archive archive) {
    static const char kMade[] = "/Case.TXT", kLower[] = "/case.txt", kUpper[] = "/CASE.txt",
                      kDir[] = "/Dir", kDirUpper[] = "/DIR", kInner[] = "/dIR/Inner.txt",
                      kOther[] = "/other.txt";
    static const char16_t kAccent[] = u"/\u00e9t\u00e9", kAccentUpper[] = u"/\u00c9T\u00c9";
    Handle h = 0;
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kMade), 0, 3), 0);
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kLower), FS_OPEN_READ, 0), 0);
    FSFILE_Close(h);
    EXPECT_EQ(FSUSER_CreateFile(archive, ascii(kUpper), 0, 0), sdmctest::kAlreadyExists);
    // Opening to create opens the file there is.
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kUpper), FS_OPEN_WRITE | FS_OPEN_CREATE, 0), 0);
    u64 size = 0;
    EXPECT_EQ(FSFILE_GetSize(h, &size), 0);
    EXPECT_EQ(size, 3u);
    FSFILE_Close(h);
    ASSERT_EQ(FSUSER_CreateDirectory(archive, ascii(kDir), 0), 0);
    EXPECT_EQ(FSUSER_CreateDirectory(archive, ascii(kDirUpper), 0), sdmctest::kAlreadyExists);
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kInner), 0, 0), 0);
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kOther), 0, 0), 0);
    EXPECT_EQ(FSUSER_RenameFile(archive, ascii(kOther), archive, ascii(kUpper)),
              sdmctest::kAlreadyExists);
    // A rename to its own name in another case changes the case and keeps the file; to its
    // name as it stands, it does nothing (and says nothing is in the way, which a client would
    // remove before renaming again).
    ASSERT_EQ(FSUSER_RenameFile(archive, ascii(kLower), archive, ascii(kUpper)), 0);
    ASSERT_EQ(FSUSER_RenameFile(archive, ascii(kLower), archive, ascii(kUpper)), 0);
    ASSERT_EQ(FSUSER_RenameDirectory(archive, ascii(kDirUpper), archive, ascii(kDirUpper)), 0);
    ASSERT_EQ(FSUSER_DeleteFile(archive, ascii(kOther)), 0);
    ASSERT_EQ(FSUSER_CreateFile(archive, fsMakePath(PATH_UTF16, kAccent), 0, 0), 0);
    EXPECT_EQ(FSUSER_CreateFile(archive, fsMakePath(PATH_UTF16, kAccentUpper), 0, 0),
              sdmctest::kAlreadyExists);
    EXPECT_EQ(FSUSER_DeleteFile(archive, fsMakePath(PATH_UTF16, kAccentUpper)), 0);
  });
  EXPECT_THAT(card.entries(), ElementsAre("CASE.txt", "DIR/", "DIR/Inner.txt"));
  EXPECT_EQ(card.read("CASE.txt"), std::string(3, '\0'));
}

// The UTF-16 path `path`, copied to static memory the app may hand over (one of 5 slots).
FS_Path utf16Path(int slot, const std::u16string& path) {
  static char16_t paths[5][0x110];
  path.copy(paths[slot], path.size());
  paths[slot][path.size()] = 0;
  return fsMakePath(PATH_UTF16, paths[slot]);
}

std::vector<std::u16string> listRoot(FS_Archive archive) {
  static const char kRoot[] = "/";
  static FS_DirectoryEntry entry;
  Handle dir = 0;
  std::vector<std::u16string> names;
  EXPECT_EQ(FSUSER_OpenDirectory(&dir, archive, ascii(kRoot)), 0);
  u32 count = 0;
  while (FSDIR_Read(dir, &count, 1, &entry) == 0 && count == 1)
    names.emplace_back(reinterpret_cast<const char16_t*>(entry.name));
  FSDIR_Close(dir);
  return names;
}

// A name of 255 UTF-16 units is the card's longest, even where its UTF-8 is too long for a host
// name: it keeps its full name, its case rules and its room, in this run and the next.
TEST(FsService, TheLongestNamesWhateverTheirBytes) {
  ScratchCard card;
  // 255 units, 510 bytes of UTF-8; a directory's name of 129 units, 256 bytes.
  const std::u16string lower(255, u'\u00e9'), upper(255, u'\u00c9');
  const std::u16string dir = u"dd" + std::u16string(127, u'\u00e9');
  const std::u16string dirUpper = u"DD" + std::u16string(127, u'\u00c9');
  onCard(cardOptions(card, 0x10000), [&](FS_Archive archive) {
    const FS_Path lowerPath = utf16Path(0, u"/" + lower), upperPath = utf16Path(1, u"/" + upper);
    const FS_Path inDir = utf16Path(3, u"/" + dir + u"/f");
    const FS_Path inDirUpper = utf16Path(4, u"/" + dirUpper + u"/f");
    EXPECT_EQ(FSUSER_CreateFile(archive, utf16Path(2, u"/" + lower + u"e"), 0, 0),
              sdmctest::kPathTooLong);
    ASSERT_EQ(FSUSER_CreateFile(archive, lowerPath, 0, 0x100), 0);
    EXPECT_EQ(FSUSER_CreateFile(archive, upperPath, 0, 0), sdmctest::kAlreadyExists);
    Handle h = 0;
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, upperPath, FS_OPEN_READ, 0), 0);
    FSFILE_Close(h);
    EXPECT_EQ(freeBytesOf(archive), 0xFF00u);
    {
      quill::test::HostMemory host;
      EXPECT_THAT(listRoot(archive), ElementsAre(lower));
    }
    // Its case changes like any name's, and it moves to a short name, into a directory of a
    // long name and back.
    ASSERT_EQ(FSUSER_RenameFile(archive, lowerPath, archive, upperPath), 0);
    {
      quill::test::HostMemory host;
      EXPECT_THAT(listRoot(archive), ElementsAre(upper));
    }
    ASSERT_EQ(FSUSER_RenameFile(archive, lowerPath, archive, utf16Path(2, u"/short")), 0);
    ASSERT_EQ(FSUSER_CreateDirectory(archive, utf16Path(2, u"/" + dir), 0), 0);
    EXPECT_EQ(FSUSER_CreateDirectory(archive, utf16Path(2, u"/" + dirUpper), 0),
              sdmctest::kAlreadyExists);
    ASSERT_EQ(FSUSER_RenameFile(archive, utf16Path(2, u"/short"), archive, inDirUpper), 0);
    ASSERT_EQ(FSUSER_RenameFile(archive, inDir, archive, lowerPath), 0);
    {
      quill::test::HostMemory host;
      EXPECT_THAT(listRoot(archive), ElementsAre(dir, lower));
    }
    ASSERT_EQ(FSUSER_RenameFile(archive, upperPath, archive, inDir), 0);
  });
  // The next run finds them as they were, with the same room taken.
  onCard(cardOptions(card, 0x10000), [&](FS_Archive archive) {
    {
      quill::test::HostMemory host;
      EXPECT_THAT(listRoot(archive), ElementsAre(dir));
    }
    EXPECT_EQ(freeBytesOf(archive), 0xFF00u);
    ASSERT_EQ(FSUSER_DeleteDirectoryRecursively(archive, utf16Path(0, u"/" + dirUpper)), 0);
    EXPECT_EQ(freeBytesOf(archive), 0x10000u);
  });
  EXPECT_THAT(card.entries(), ::testing::IsEmpty());
}

TEST(FsService, OpenFlagsAndWhatAFileWasOpenedFor) {
  ScratchCard card;
  card.write("f.txt", "abc");
  onCard(cardOptions(card), [](FS_Archive archive) {
    static const char kFile[] = "/f.txt", kNew[] = "/new.txt";
    Handle h = 0;
    for (u32 flags : {0u, u32{FS_OPEN_CREATE}, u32{FS_OPEN_READ | FS_OPEN_CREATE}, 8u}) {
      EXPECT_EQ(FSUSER_OpenFile(&h, archive, ascii(kNew), flags, 0), sdmctest::kInvalidOpenFlags)
          << flags;
    }
    static char buffer[4];
    u32 count = 0;
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kFile), FS_OPEN_WRITE, 0), 0);
    EXPECT_EQ(FSFILE_Read(h, &count, 0, buffer, 3), sdmctest::kWrongOpenMode);
    FSFILE_Close(h);
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kFile), FS_OPEN_READ, 0), 0);
    EXPECT_EQ(FSFILE_SetSize(h, 0), sdmctest::kWrongOpenMode);
    FSFILE_Close(h);
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kNew), FS_OPEN_WRITE | FS_OPEN_CREATE, 0), 0);
    FSFILE_Close(h);
  });
  EXPECT_THAT(card.entries(), ElementsAre("f.txt", "new.txt"));
  EXPECT_EQ(card.read("f.txt"), "abc");
}

// The service renames only to a name that is free, and each kind with its own command.
TEST(FsService, Renames) {
  ScratchCard card;
  card.write("a.txt", "a");
  card.write("b.txt", "b");
  fs::create_directories(card.path() / "d/inner");
  onCard(cardOptions(card), [](FS_Archive archive) {
    static const char kA[] = "/a.txt", kB[] = "/b.txt", kD[] = "/d", kInside[] = "/d/inner/d",
                      kE[] = "/e";
    EXPECT_EQ(FSUSER_RenameFile(archive, ascii(kA), archive, ascii(kB)), sdmctest::kAlreadyExists);
    EXPECT_EQ(FSUSER_RenameFile(archive, ascii(kD), archive, ascii(kE)), sdmctest::kNotAFile);
    EXPECT_EQ(FSUSER_RenameDirectory(archive, ascii(kA), archive, ascii(kE)),
              sdmctest::kNotADirectory);
    EXPECT_EQ(FSUSER_RenameDirectory(archive, ascii(kD), archive, ascii(kInside)),
              sdmctest::kInvalidPath);
    EXPECT_EQ(FSUSER_RenameDirectory(archive, ascii(kD), archive, ascii(kE)), 0);
    EXPECT_EQ(FSUSER_RenameFile(archive, ascii(kA), archive, ascii(kD)), 0);
  });
  EXPECT_THAT(card.entries(), ElementsAre("b.txt", "d", "e/", "e/inner/"));
}

TEST(FsService, TheTraceNamesEachCommandWithItsPath) {
  ScratchCard card;
  const std::string tracePath = (card.path().parent_path() / "fs.trace").string();
  FILE* trace = std::fopen(tracePath.c_str(), "w");
  quill::sim::RunOptions options = cardOptions(card);
  options.trace = trace;
  onCard(options, [](FS_Archive archive) {
    static const char kFile[] = "/notes.txt", kOut[] = "/../x";
    static const char kText[] = "hi";
    Handle h = 0;
    u32 written = 0;
    ASSERT_EQ(FSUSER_OpenFile(&h, archive, ascii(kFile), FS_OPEN_WRITE | FS_OPEN_CREATE, 0), 0);
    FSFILE_Write(h, &written, 0, kText, 2, 0);
    FSFILE_Close(h);
    FSUSER_OpenFile(&h, archive, ascii(kOut), FS_OPEN_READ, 0);
  });
  std::fclose(trace);
  std::ifstream in(tracePath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr(" fs:USER note OpenFile \"/notes.txt\" -> Success\n"));
  EXPECT_THAT(text.str(), HasSubstr(" fs:file note Write \"/notes.txt\" -> Success\n"));
  EXPECT_THAT(text.str(), HasSubstr(" fs:file note Close \"/notes.txt\" -> Success\n"));
  EXPECT_THAT(text.str(), HasSubstr(" fs:USER note OpenFile \"/../x\" -> FsInvalidPath: the path "
                                    "holds \"..\", which the card does not resolve\n"));
}

// Without a folder of its own a run gets an empty one, which goes when the run ends.
TEST(FsService, WithoutAFolderTheRunGetsAnEmptyCardOfItsOwn) {
  std::string folder;
  onCard({}, [&folder](FS_Archive archive) {
    static const char kFile[] = "/left.txt";
    ASSERT_EQ(FSUSER_CreateFile(archive, ascii(kFile), 0, 4), 0);
    quill::test::HostMemory host;
    folder = fsUser().card().folder();
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "left.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  });
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
