// The runtime library's paths: what a path an app names, from its default directory, becomes
// on the SD card, and how chdir and getcwd keep the default directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <3ds/libc_hooks.h>
#include <3ds/sdmc.h>
#include <3ds/srv.h>

#include <cstring>
#include <string>

#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "tests/ipc/ipc_guest.h"
#include "tests/sdmc/sdmc_test_support.h"
#include "tests/support/guest.h"

namespace {

// The path of the last request fs:USER got, from its UTF-16 static buffer.
std::string lastPath() {
  const auto& request = ipctest::received("fs:USER").back();
  const std::vector<uint8_t>& bytes = request.staticBuffers.at(0);
  std::string path;
  for (size_t i = 0; i + 1 < bytes.size() && bytes[i] != 0; i += 2)
    path += static_cast<char>(bytes[i]);
  return path;
}

struct Resolved {
  const char* named;
  const char* sent;
};

TEST(SdmcPaths, WhatAPathBecomesOnTheCard) {
  sdmctest::ScratchCard card;
  std::filesystem::create_directories(card.path() / "d/e");
  card.write("d/file", "f");
  quill::sim::RunOptions options;
  options.sdmcDir = card.path();
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(sdmcInit(), 0);
    char cwd[64];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "sdmc:/");
    struct stat st;
    const Resolved atRoot[] = {
        {"a.txt", "/a.txt"},      {"./a.txt", "/a.txt"},   {"sdmc:/x/../a.txt", "/a.txt"},
        {"sdmc:a.txt", "/a.txt"}, {"/x//y/", "/x/y"},      {"sdmc:/..", "/.."},
        {"x/../../y", "/../y"},   {"../../y", "/../../y"}, {"/", "/"},
    };
    for (const Resolved& r : atRoot) {
      stat(r.named, &st);
      quill::test::HostMemory host;
      EXPECT_EQ(lastPath(), r.sent) << r.named;
    }

    ASSERT_EQ(chdir("d/e"), 0);
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "sdmc:/d/e");
    const Resolved inside[] = {
        {"f", "/d/e/f"}, {"../f", "/d/f"}, {"/f", "/f"}, {"../../../f", "/../f"}, {".", "/d/e"}};
    for (const Resolved& r : inside) {
      stat(r.named, &st);
      quill::test::HostMemory host;
      EXPECT_EQ(lastPath(), r.sent) << r.named;
    }
    // A failed chdir leaves the default directory where it was.
    EXPECT_EQ(chdir("sdmc:/missing"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(chdir("/d/file"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(chdir("sdmc:/.."), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_STREQ(getcwd(cwd, sizeof cwd), "sdmc:/d/e");
    EXPECT_EQ(getcwd(cwd, 5), nullptr);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(chdir(".."), 0);
    EXPECT_STREQ(getcwd(cwd, sizeof cwd), "sdmc:/d");

    // Once the card is gone, so is the default directory, and so are its files.
    const int fd = open("file", O_RDONLY);
    ASSERT_GE(fd, 0);
    sdmcExit();
    char byte;
    EXPECT_EQ(read(fd, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(open("file", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open("sdmc:/d/file", O_RDONLY), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(getcwd(cwd, sizeof cwd), nullptr);
    srvExit();
  });
}

// sdmcInit fails, leaving nothing open, when the card cannot become a device: its name taken,
// or no slot free; once a slot is free again it succeeds.
TEST(SdmcPaths, InitFailsWhenTheCardCannotBeADevice) {
  sdmctest::ScratchCard card;
  quill::sim::RunOptions options;
  options.sdmcDir = card.path();
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    static const devoptab_t kImpostor = {.name = "sdmc"};
    static const devoptab_t kFiller = {.name = "filler"};
    const devoptab_t* before[STD_MAX];
    memcpy(before, devoptab_list, sizeof before);

    devoptab_list[STD_MAX - 1] = &kImpostor;
    EXPECT_TRUE(R_FAILED(sdmcInit()));
    EXPECT_EQ(devoptab_list[STD_MAX - 1], &kImpostor);

    for (int slot = STD_ERR + 1; slot < STD_MAX; ++slot) devoptab_list[slot] = &kFiller;
    EXPECT_TRUE(R_FAILED(sdmcInit()));
    struct stat st;
    EXPECT_EQ(stat("sdmc:/", &st), -1);
    EXPECT_EQ(errno, ENODEV);

    memcpy(devoptab_list, before, sizeof before);
    ASSERT_EQ(sdmcInit(), 0);
    EXPECT_EQ(stat("sdmc:/", &st), 0);
    sdmcExit();
    srvExit();
  });
}

}  // namespace
