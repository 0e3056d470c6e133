// The file-system client and the SD card device: session reference count, the words of the
// archive commands, and what the device leaves open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/sdmc.h>
#include <3ds/services/fs.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::address;
using ipctest::kernelCallsOf;
using ipctest::kUntouched;
using ipctest::lastRequestWords;
using ipctest::received;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr FS_Archive kUntouchedArchive = u64{kUntouched} << 32 | kUntouched;

TEST(Fs, InitOpensAndInitialisesOneCountedSession) {
  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    Result first = -1, second = -1;
    EXPECT_THAT(kernelCallsOf([&] { first = fsInit(); }),
                ElementsAre("SendSyncRequest", "SendSyncRequest"));
    EXPECT_EQ(first, 0);
    EXPECT_THAT(lastRequestWords("srv:"),
                ElementsAre(0x00050100u, 0x553A7366u, 0x00524553u, 7u, 0u));
    ASSERT_EQ(received("fs:USER").size(), 1u);
    EXPECT_THAT(received("fs:USER")[0].words, ElementsAre(0x08010002u, 0x20u, testing::_));
    EXPECT_TRUE(received("fs:USER")[0].hasProcessId);
    const Handle session = *fsGetSessionHandle();
    EXPECT_NE(session, 0u);

    EXPECT_THAT(kernelCallsOf([&] { second = fsInit(); }), IsEmpty());
    EXPECT_EQ(second, 0);
    EXPECT_THAT(kernelCallsOf([] { fsExit(); }), IsEmpty());
    EXPECT_EQ(*fsGetSessionHandle(), session);
    EXPECT_THAT(kernelCallsOf([] { fsExit(); }), ElementsAre("CloseHandle"));
    EXPECT_EQ(*fsGetSessionHandle(), 0u);
    srvExit();
  });
}

// A refused lookup leaves a word in the reply that is no session: the client must neither
// keep nor close it.
TEST(Fs, RefusedServiceLeavesTheClientClosed) {
  quill::sim::RunOptions options;
  options.refuse = {"fs:USER"};
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    Result rc = 0;
    EXPECT_THAT(kernelCallsOf([&] { rc = fsInit(); }), ElementsAre("SendSyncRequest"));
    EXPECT_EQ(rc, ipctest::kServiceNotFound);
    EXPECT_EQ(*fsGetSessionHandle(), 0u);
    EXPECT_THAT(kernelCallsOf([&] { rc = sdmcInit(); }), ElementsAre("SendSyncRequest"));
    EXPECT_EQ(rc, ipctest::kServiceNotFound);
    EXPECT_THAT(kernelCallsOf([] { sdmcExit(); }), IsEmpty());
    srvExit();
  });
}

TEST(Fs, OpenAndCloseArchiveWords) {
  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(fsInit(), 0);
    static const char path[] = "";
    FS_Archive archive = kUntouchedArchive;

    EXPECT_EQ(FSUSER_OpenArchive(&archive, ARCHIVE_SDMC, FS_Path{PATH_EMPTY, sizeof(path), path}),
              0);
    EXPECT_THAT(lastRequestWords("fs:USER"),
                ElementsAre(0x080C00C2u, 9u, 1u, 1u, 0x00004002u, address(path)));
    EXPECT_THAT(received("fs:USER").back().staticBuffers.at(0), ElementsAre(0));
    EXPECT_NE(archive, kUntouchedArchive);

    EXPECT_EQ(FSUSER_CloseArchive(archive), 0);
    EXPECT_THAT(lastRequestWords("fs:USER"), ElementsAre(0x080E0080u, static_cast<u32>(archive),
                                                         static_cast<u32>(archive >> 32)));
    // Closed for the service too: the same archive is now unknown to it.
    EXPECT_EQ(FSUSER_CloseArchive(archive), ipctest::kFsNotFound);
    fsExit();
    srvExit();
  });
}

TEST(Fs, OpenArchiveStoresTheArchiveOnlyOnSuccess) {
  ipctest::runApp({}, [] {
    static const char path[] = "";
    FS_Archive archive = kUntouchedArchive;
    // No session yet: the kernel refuses the request.
    EXPECT_EQ(FSUSER_OpenArchive(&archive, ARCHIVE_SDMC, FS_Path{PATH_EMPTY, sizeof(path), path}),
              ipctest::kInvalidHandle);
    EXPECT_EQ(archive, kUntouchedArchive);

    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(fsInit(), 0);
    const auto unknownArchive = static_cast<FS_ArchiveID>(0x1234);
    EXPECT_EQ(FSUSER_OpenArchive(&archive, unknownArchive, FS_Path{PATH_EMPTY, sizeof(path), path}),
              ipctest::kFsNotFound);
    EXPECT_EQ(archive, kUntouchedArchive);
    fsExit();
    srvExit();
  });
}

// The SD card device holds one file-system reference and the SD card archive from init to
// exit, and gives both back.
TEST(Fs, SdmcKeepsTheSdCardArchiveOpen) {
  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(sdmcInit(), 0);
    const auto& requests = received("fs:USER");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header, 0x08010002u);
    EXPECT_EQ(requests[1].header, 0x080C00C2u);
    EXPECT_THAT(requests[1].normal, ElementsAre(9u, 1u, 1u));

    EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(sdmcInit(), 0); }), IsEmpty());

    Result closed = -1;
    EXPECT_THAT(kernelCallsOf([&] { closed = sdmcExit(); }),
                ElementsAre("SendSyncRequest", "CloseHandle"));
    EXPECT_EQ(closed, 0);  // the service knew the archive it was asked to close
    EXPECT_EQ(requests.back().header, 0x080E0080u);
    EXPECT_EQ(*fsGetSessionHandle(), 0u);
    EXPECT_THAT(kernelCallsOf([] { sdmcExit(); }), IsEmpty());
    srvExit();
  });
}

}  // namespace
