// Standard output and standard error of a process go through the device table, as on the
// console: printf reaches whatever device the process installed for file 1, fprintf(stderr)
// the one for file 2; the host program's own writes while the process runs do not.
#include <3ds.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/guest.h"

namespace {

// What the recording device was given, kept in the process's data.
char gSeen[3][256];
size_t gSeenLength[3];

ssize_t record(struct _reent*, int fd, const char* bytes, size_t length) {
  for (size_t i = 0; i < length && gSeenLength[fd] < sizeof gSeen[fd]; ++i)
    gSeen[fd][gSeenLength[fd]++] = bytes[i];
  return static_cast<ssize_t>(length);
}

const devoptab_t kRecorder = {"recorder", 0, record, nullptr};

std::string seen(int fd) {
  return std::string(gSeen[fd], gSeenLength[fd]);
}

TEST(StandardStreams, PrintfReachesTheInstalledDeviceAndHostWritesDoNot) {
  std::string out, err, firstDevice;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    firstDevice = devoptab_list[STD_OUT]->name;
    devoptab_list[STD_OUT] = &kRecorder;
    devoptab_list[STD_ERR] = &kRecorder;
    printf("x=%d\n", 42);
    puts("line");
    fputs("partial", stdout);
    fprintf(stderr, "e%c", '!');
    // The simulator prints a debug string to its own standard error.
    svcOutputDebugString("from the kernel", 15);
    {
      quill::test::HostMemory host;
      fprintf(stderr, "from the host side\n");
      out = seen(STD_OUT);
      err = seen(STD_ERR);
    }
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(firstDevice, "host") << "before the process installs one, files 1 and 2 print to "
                                    "the host's terminal";
  EXPECT_EQ(out, "x=42\nline\npartial") << "unbuffered: each call is written at once";
  EXPECT_EQ(err, "e!");
}

}  // namespace
