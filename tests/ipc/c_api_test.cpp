// The IPC headers from C: encodings computed by the C compiler, and the service hooks'
// sequence of start and stop made through the C declarations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/services/fs.h>
#include <3ds/srv.h>

#include "tests/ipc/c_api.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::kernelCallsOf;
using ipctest::received;
using ::testing::ElementsAre;

TEST(IpcFromC, Encodings) {
  // Rows are matched by index, so they must keep the order of the words in c_encodings. A header
  // is command << 16 | normal << 6 | translate: 0x802, 7 and 2 give 0x08020000 | 0x1C0 | 2 =
  // 0x080201C2. A handle descriptor holds the count less one from bit 26: three moved handles give
  // 2 << 26 | 0x10 = 0x08000010.
  static const struct {
    const char* name;
    u32 word;
  } expected[C_ENCODING_COUNT] = {
      {"header: command 0x5, 4 normal words", 0x00050100},
      {"header: command 0x1, 2 translate words", 0x00010002},
      {"header: command 0x802, 7 normal, 2 translate", 0x080201C2},
      {"current process id", 0x00000020},
      {"one shared handle", 0x00000000},
      {"one moved handle", 0x00000010},
      {"three moved handles", 0x08000010},
      {"static buffer 0 of 1 byte", 0x00004002},
      {"static buffer 2 of 0x1000 bytes", 0x04000802},
      {"buffer the service writes", 0x0000200C},
      {"buffer the service reads", 0x0000200A},
      {"buffer the service reads and writes", 0x0000010E},
  };
  u32 words[C_ENCODING_COUNT];
  c_encodings(words);
  for (int i = 0; i < C_ENCODING_COUNT; i++) {
    EXPECT_EQ(words[i], expected[i].word) << expected[i].name;
  }
}

TEST(IpcFromC, ServicesStartAndStopInHookOrder) {
  ipctest::runApp({}, [] {
    Handle fsSession = 0;
    EXPECT_EQ(c_start_services(&fsSession), 0);
    EXPECT_NE(fsSession, 0u);
    std::vector<u32> srvCommands, fsCommands;
    for (const auto& r : received("srv:")) srvCommands.push_back(r.command);
    for (const auto& r : received("fs:USER")) fsCommands.push_back(r.command);
    // Only fsInit looks up a service; sdmcInit sends its OpenArchive over the session fsInit
    // opened.
    EXPECT_THAT(srvCommands, ElementsAre(0x0001u, 0x0005u));  // RegisterClient, GetServiceHandle
    EXPECT_THAT(fsCommands, ElementsAre(0x0801u, 0x080Cu));   // Initialize, OpenArchive

    // The request is sdmcExit's and needs the file-system session still open, so it comes before
    // the two closes, fsExit's and then srvExit's.
    EXPECT_THAT(kernelCallsOf(c_stop_services),
                ElementsAre("SendSyncRequest", "CloseHandle", "CloseHandle"));
    EXPECT_EQ(received("fs:USER").back().command, 0x080Eu);  // CloseArchive
    EXPECT_EQ(*fsGetSessionHandle(), 0u);
    EXPECT_EQ(*srvGetSessionHandle(), 0u);
  });
}

}  // namespace
