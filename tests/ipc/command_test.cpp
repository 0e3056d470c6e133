// The single-command helper: what it writes for each kind of item, and its two output rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/srv.h>
#include <3ds/svc.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>

#include "source/services/ipc_command.h"
#include "tests/ipc/ipc_guest.h"
#include "tests/support/guest.h"

namespace {

using ipctest::address;
using ipctest::kUntouched;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(IpcCommand, WritesHeaderNormalWordsAndDescriptorsInWordOrder) {
  ipctest::runApp({}, [] {
    Handle session = 0, event = 0;
    ASSERT_EQ(svcConnectToPort(&session, "srv:"), 0);
    ASSERT_EQ(svcCreateEvent(&event, RESET_ONESHOT), 0);
    static const u8 payload[5] = {1, 2, 3, 4, 5};
    u8 receiveArea[16];
    // Stale words show which ones the helper leaves for the kernel.
    u32* cmdbuf = getThreadCommandBuffer();
    for (int i = 0; i < 64; i++) cmdbuf[i] = kUntouched;

    // A command srv: does not have: the kernel still decodes it and the service records it.
    const Result rc =
        ipc::send<0x007F0106>(session, u32{0x11111111}, u64{0x2222222233333333}, u8{0xAB},
                              ipc::CurProcessHandle{}, ipc::SharedHandle{event},
                              ipc::StaticBuffer{payload, sizeof(payload), 2},
                              ipc::ReceiveStatic{receiveArea, sizeof(receiveArea)})
            .result();

    EXPECT_EQ(rc, ipctest::kUnknownCommand);
    const quill::sim::RequestRecord& request = ipctest::received("srv:").back();
    EXPECT_THAT(request.words,
                ElementsAre(0x007F0106u,                                   // header
                            0x11111111u, 0x33333333u, 0x22222222u, 0xABu,  // normal words
                            0x20u, kUntouched,                             // process id
                            0x00000000u, event,                            // one shared handle
                            0x00014802u, address(payload)));               // static buffer 2
    EXPECT_TRUE(request.hasProcessId);
    EXPECT_EQ(request.handles.size(), 1u);
    EXPECT_THAT(request.staticBuffers.at(2), ElementsAreArray(payload));
    const u32* receiveSlot = getThreadStaticBuffers();
    EXPECT_EQ(receiveSlot[0], 0x00040002u);
    EXPECT_EQ(receiveSlot[1], address(receiveArea));
  });
}

// GetServiceHandle's reply carries a move-handle descriptor in word 2 and the session in word
// 3; a refusal leaves both words as the request wrote them (name tail, name length).
TEST(IpcCommand, OutputRules) {
  enum class Session { Registered, Invalid };
  enum class Rule { CopyAlways, CopyOnSuccess };
  enum class Expect { NewSession, RequestWords, Untouched };
  struct Case {
    const char* name;
    Session session;
    u32 nameHead, nameTail, nameLength;  // "fs:USER" or "nosuch"
    Rule rule;
    Result result;
    Expect outputs;
  };
  static const Case cases[] = {
      {"success, copy always", Session::Registered, 0x553A7366, 0x00524553, 7, Rule::CopyAlways, 0,
       Expect::NewSession},
      {"success, copy on success", Session::Registered, 0x553A7366, 0x00524553, 7,
       Rule::CopyOnSuccess, 0, Expect::NewSession},
      {"service failure, copy always", Session::Registered, 0x75736F6E, 0x00006863, 6,
       Rule::CopyAlways, ipctest::kServiceNotFound, Expect::RequestWords},
      {"service failure, copy on success", Session::Registered, 0x75736F6E, 0x00006863, 6,
       Rule::CopyOnSuccess, ipctest::kServiceNotFound, Expect::Untouched},
      {"kernel failure, copy always", Session::Invalid, 0x553A7366, 0x00524553, 7, Rule::CopyAlways,
       ipctest::kInvalidHandle, Expect::Untouched},
      {"kernel failure, copy on success", Session::Invalid, 0x553A7366, 0x00524553, 7,
       Rule::CopyOnSuccess, ipctest::kInvalidHandle, Expect::Untouched},
  };

  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Handle session = c.session == Session::Registered ? *srvGetSessionHandle() : 0;
      Handle handle = kUntouched;
      u64 wide = u64{kUntouched} << 32 | kUntouched;
      u8 low = 0xA5;
      const ipc::Reply reply =
          ipc::send<0x00050100>(session, c.nameHead, c.nameTail, c.nameLength, 0);
      const Result rc =
          c.rule == Rule::CopyAlways
              ? reply.copyAlways(ipc::out(3, &handle), ipc::out(2, &wide), ipc::out(3, &low))
              : reply.copyOnSuccess(ipc::out(3, &handle), ipc::out(2, &wide), ipc::out(3, &low));

      EXPECT_EQ(rc, c.result);
      switch (c.outputs) {
        case Expect::NewSession:
          EXPECT_NE(handle, 0u);
          EXPECT_NE(handle, kUntouched);
          EXPECT_EQ(wide, u64{handle} << 32 | 0x10);
          EXPECT_EQ(low, static_cast<u8>(handle));
          svcCloseHandle(handle);
          break;
        case Expect::RequestWords:
          EXPECT_EQ(handle, c.nameLength);
          EXPECT_EQ(wide, u64{c.nameLength} << 32 | c.nameTail);
          EXPECT_EQ(low, c.nameLength);
          break;
        case Expect::Untouched:
          EXPECT_EQ(handle, kUntouched);
          EXPECT_EQ(wide, u64{kUntouched} << 32 | kUntouched);
          EXPECT_EQ(low, 0xA5);
          break;
      }
    }
    srvExit();
  });
}

// An address the runtime writes into an IPC word must fit it. One above 4 GiB (host memory the
// process does not own, as a large malloc gives on the host) would be cut into another address:
// the run ends where the word is written, naming the command and the word; a simulator set to
// go on gets 0 in the word instead, which the kernel refuses as any address outside the process.
TEST(IpcCommand, AnAddressThatDoesNotFitAWordIsRefusedWhereItIsWritten) {
  void* far = mmap(nullptr, 0x1000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(far, MAP_FAILED);
  ASSERT_GT(reinterpret_cast<uintptr_t>(far), uintptr_t{UINT32_MAX});
  struct Case {
    const char* refusal;  // what the run's end names
    Result (*send)(Handle, void*);
    const u32* (*written)();  // where the word went
    Result kept;              // the command's result when the run goes on
  } cases[] = {
      {"IPC command 0x080c00c2 static buffer 0x",
       [](Handle s, void* p) {
         return ipc::send<0x080C00C2>(s, 9u, 1u, 4u, ipc::StaticBuffer{p, 4, 0}).result();
       },
       [] { return static_cast<const u32*>(getThreadCommandBuffer() + 5); },
       static_cast<Result>(0xD8E007F6)},  // the kernel's: no process memory at 0
      {"IPC command 0x080c00c0 receive buffer 0x",
       [](Handle s, void* p) {
         return ipc::send<0x080C00C0>(s, 9u, 1u, 4u, ipc::ReceiveStatic{p, 16}).result();
       },
       [] { return static_cast<const u32*>(getThreadStaticBuffers() + 1); },
       ipctest::kUnknownCommand},  // srv:'s: the reply has no static buffer to deliver
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    bool returned = false;
    const quill::sim::RunResult ended = quill::test::runGuest({}, [&](int, char**) {
      Handle session = 0;
      svcConnectToPort(&session, "srv:");
      c.send(session, far);
      returned = true;
      return 0;
    });
    EXPECT_EQ(ended.status, quill::sim::kBadAddress);
    EXPECT_NE(ended.message.find(c.refusal), std::string::npos) << ended.message;
    EXPECT_FALSE(returned);

    quill::sim::RunOptions goOn;
    goOn.endOnBadAddress = false;
    ipctest::runApp(goOn, [&] {
      Handle session = 0;
      ASSERT_EQ(svcConnectToPort(&session, "srv:"), 0);
      EXPECT_EQ(c.send(session, far), c.kept);
      EXPECT_EQ(*c.written(), 0u);
      svcCloseHandle(session);
    });
  }
  munmap(far, 0x1000);
}

}  // namespace
