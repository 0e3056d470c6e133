// Registration counted and undone: aptInit twice registers once, a failed aptInit leaves no
// handle behind and can be tried again, and the capture-info record the hand-over sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::received;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr Result kAlreadyRegistered = static_cast<Result>(0xC8A0CFF0);
constexpr Result kNoEventThread = static_cast<Result>(0xD8604C3A);

// The applet manager's commands since request `from`, by header.
std::vector<u32> headersSince(size_t from) {
  std::vector<u32> headers;
  const auto& log = received("APT:U");
  for (size_t i = from; i < log.size(); i++) headers.push_back(log[i].header);
  return headers;
}

quill::sim::RunOptions leakChecked() {
  quill::sim::RunOptions options;
  options.failOnLeak = true;
  return options;
}

TEST(AptInit, CountedInitAndExit) {
  ipctest::runApp(leakChecked(), [] {
    srvInit();
    EXPECT_EQ(aptInit(), 0);
    // The event thread (lower priority) sends the start's utilities once this thread waits.
    svcSleepThread(1000000);
    const size_t registered = received("APT:U").size();
    EXPECT_EQ(aptInit(), 0);
    EXPECT_EQ(received("APT:U").size(), registered);
    aptExit();
    EXPECT_EQ(received("APT:U").size(), registered);
    aptExit();
    EXPECT_THAT(headersSince(registered),
                ElementsAre(0x004B00C2u, 0x004B00C2u, 0x004B00C2u, 0x004B00C2u, 0x004B00C2u,
                            0x00220040u, 0x00270044u));
    srvExit();
  });
}

// No name opens: the failure is returned, nothing stays open, and the next aptInit searches
// again.
TEST(AptInit, NoServiceFailsAndLeavesNothingOpen) {
  quill::sim::RunOptions options = leakChecked();
  options.refuse = {"APT:U", "APT:S", "APT:A"};
  ipctest::runApp(options, [] {
    srvInit();
    EXPECT_EQ(aptInit(), ipctest::kServiceNotFound);
    const size_t lookups = received("srv:").size();
    EXPECT_EQ(aptInit(), ipctest::kServiceNotFound);
    EXPECT_EQ(received("srv:").size(), lookups + 3);
    srvExit();
  });
}

// A refused registration: the events made before it are closed again, and once the way is
// clear the whole registration succeeds.
TEST(AptInit, RefusedRegistrationCanBeTriedAgain) {
  ipctest::runApp(leakChecked(), [] {
    srvInit();
    Handle notification = 0, parameter = 0;
    aptOpenSession();
    ASSERT_EQ(APT_Initialize(APPID_APPLICATION, &notification, &parameter), 0);
    aptCloseSession();

    EXPECT_EQ(aptInit(), kAlreadyRegistered);
    aptOpenSession();
    EXPECT_EQ(APT_Finalize(APPID_APPLICATION), 0);
    aptCloseSession();
    svcCloseHandle(notification);
    svcCloseHandle(parameter);

    EXPECT_EQ(aptInit(), 0);
    EXPECT_EQ(aptGetStatus(), APP_RUNNING);
    aptExit();
    srvExit();
  });
}

// Without an event thread nothing would ever start the app: aptInit fails instead of waiting,
// unregisters, and a later one (with memory to spare) registers afresh.
TEST(AptInit, NoEventThreadFailsInsteadOfWaiting) {
  quill::sim::RunOptions options = leakChecked();
  options.heapSize = 0x40000;
  ipctest::runApp(options, [] {
    srvInit();
    static void* blocks[0x100];
    size_t n = 0;
    while (n < 0x100 && (blocks[n] = std::malloc(0x400)) != nullptr) n++;
    ASSERT_LT(n, 0x100u);

    const size_t before = received("APT:U").size();
    EXPECT_EQ(aptInit(), kNoEventThread);
    EXPECT_EQ(received("APT:U").back().header, 0x00040040u);  // Finalize
    EXPECT_GT(received("APT:U").size(), before);

    while (n > 0) std::free(blocks[--n]);
    EXPECT_EQ(aptInit(), 0);
    EXPECT_EQ(aptGetStatus(), APP_RUNNING);
    aptExit();
    srvExit();
  });
}

struct CaptureCase {
  const char* name;
  u32 upperLeft, upperRight, upperFormat, lowerFormat;
  std::vector<u32> record;
};

TEST(AptCaptureInfo, RecordOfBothScreens) {
  ipctest::runApp({}, [] {
    srvInit();
    gspInit();
    ASSERT_EQ(GSPGPU_AcquireRight(0), 0);
    constexpr u32 kLeft = 0x1F000000, kRight = 0x1F100000;
    const CaptureCase cases[] = {
        {"three bytes, mono",
         kLeft,
         kLeft,
         GSP_BGR8_OES,
         GSP_BGR8_OES,
         {0x9c000, 0, 0x3c000, 0x3c000, 1, 0, 0, 1}},
        {"stereo upper in 2 bytes",
         kLeft,
         kRight,
         GSP_RGB565_OES,
         GSP_RGBA8_OES,
         {0xae000, 1, 0x3c000, 0x6e000, 2, 0, 0, 0}},
        {"stereo upper in 3 bytes",
         kLeft,
         kRight,
         GSP_RGBA8_OES,
         GSP_RGB565_OES,
         {0xd3000, 1, 0x28000, 0x73000, 0, 0, 0, 2}},
        {"flag bits above the format",
         kLeft,
         kLeft,
         0x40 | GSP_RGBA4_OES,
         0x40 | GSP_RGB5_A1_OES,
         {0x68000, 0, 0x28000, 0x28000, 4, 0, 0, 3}},
    };
    for (const CaptureCase& c : cases) {
      SCOPED_TRACE(c.name);
      GSPGPU_FramebufferInfo upper = {0, c.upperLeft, c.upperRight, 240 * 2, c.upperFormat, 0, 0};
      GSPGPU_FramebufferInfo lower = {0, kLeft, kLeft, 240 * 2, c.lowerFormat, 0, 0};
      ASSERT_EQ(GSPGPU_SetBufferSwap(0, &upper), 0);
      ASSERT_EQ(GSPGPU_SetBufferSwap(1, &lower), 0);
      u32 record[8] = {};
      aptInitCaptureInfo(record);
      EXPECT_THAT(record, ElementsAreArray(c.record));
    }
    GSPGPU_ReleaseRight();
    gspExit();
    srvExit();
  });
}

}  // namespace
