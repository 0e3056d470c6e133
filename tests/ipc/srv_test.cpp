// The service manager client: the words of its commands, its reference count, and where a
// lookup goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/env.h>
#include <3ds/services/fs.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::kernelCallsOf;
using ipctest::kUntouched;
using ipctest::lastRequestWords;
using ipctest::received;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Srv, GetServiceHandleEncodesTheName) {
  struct Case {
    const char* name;
    const char* service;
    // Read as little-endian words: "fs:U" is the bytes 66 73 3A 55, which gives 0x553A7366, and
    // "SER" plus a zero byte gives 0x00524553.
    u32 head, tail;  // the first 8 bytes, zero-padded
    u32 length;      // the full length
  };
  // Static, so the lambda below can use it without capturing anything.
  static const Case cases[] = {
      {"short name padded with zeros", "fs:USER", 0x553A7366, 0x00524553, 7},
      {"eight characters with no zero byte", "gsp::Gpu", 0x3A707367, 0x7570473A, 8},
      {"ten characters: eight sent, length ten", "abcdefghij", 0x64636261, 0x68676665, 10},
      {"empty name", "", 0, 0, 0},
  };
  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Handle handle;
      // The result is not checked, because only the words sent matter here and a refused lookup is
      // logged like a granted one.
      srvGetServiceHandleDirect(&handle, c.service);
      EXPECT_THAT(lastRequestWords("srv:"), ElementsAre(0x00050100u, c.head, c.tail, c.length, 0u));
    }
    srvExit();
  });
}

TEST(Srv, InitConnectsAndRegistersOnceAndTheLastExitCloses) {
  ipctest::runApp({}, [] {
    Result first = -1, second = -1;
    EXPECT_THAT(kernelCallsOf([&] { first = srvInit(); }),
                ElementsAre("ConnectToPort", "SendSyncRequest"));
    EXPECT_EQ(first, 0);
    const auto& registration = received("srv:").back();
    // The header and the 0x20 word are fixed; the third word may hold anything, and the process ID
    // is checked through its own flag instead.
    EXPECT_THAT(registration.words, ElementsAre(0x00010002u, 0x20u, testing::_));
    EXPECT_TRUE(registration.hasProcessId);
    const Handle session = *srvGetSessionHandle();
    EXPECT_NE(session, 0u);

    // The second init only raises the count from 1 to 2, so it makes no kernel call.
    EXPECT_THAT(kernelCallsOf([&] { second = srvInit(); }), IsEmpty());
    EXPECT_EQ(second, 0);

    // Two inits need two exits: this one takes the count from 2 to 1 and must keep the session,
    // and the next one reaches 0 and closes it.
    EXPECT_THAT(kernelCallsOf([] { srvExit(); }), IsEmpty());
    EXPECT_EQ(*srvGetSessionHandle(), session);
    EXPECT_THAT(kernelCallsOf([] { srvExit(); }), ElementsAre("CloseHandle"));
    EXPECT_EQ(*srvGetSessionHandle(), 0u);
    // The saved handle value shows that the kernel really closed the session; a zeroed variable
    // alone would not prove that.
    EXPECT_EQ(svcSendSyncRequest(session), ipctest::kInvalidHandle);
  });
}

// With the handle table full the connection fails: the module must end up closed with its
// count back at 0, so the next srvInit connects again.
TEST(Srv, FailedInitLeavesTheModuleClosedAndIsRetried) {
  ipctest::runApp({}, [] {
    Handle events[300];
    int created = 0;
    while (created < 300 && svcCreateEvent(&events[created], RESET_ONESHOT) == 0) created++;
    // If all 300 events could be created, the table would still have room and the init below would
    // not be forced to fail.
    ASSERT_LT(created, 300) << "the handle table never filled";

    EXPECT_LT(srvInit(), 0);
    EXPECT_EQ(*srvGetSessionHandle(), 0u);

    // Freeing one slot is enough for the retry to connect. The index is lowered first because
    // created is one past the last event.
    svcCloseHandle(events[--created]);
    Result retry = -1;
    // Had the failed init left the count at 1, this call would only raise it to 2 and the list of
    // kernel calls would be empty.
    EXPECT_THAT(kernelCallsOf([&] { retry = srvInit(); }),
                ElementsAre("ConnectToPort", "SendSyncRequest"));
    EXPECT_EQ(retry, 0);
    // A single exit must close the session, which again holds only if the failed init was not
    // counted.
    srvExit();
    EXPECT_EQ(*srvGetSessionHandle(), 0u);
  });
}

// Each case runs in a fresh process and checks three things separately: the result, whether the
// request reached the service manager, and what became of the output.
TEST(Srv, GetServiceHandleDirectOutputs) {
  enum class Expect { Session, LengthWord, Untouched };
  struct Case {
    const char* name;
    bool init;
    bool withOut;
    Result result;
    Expect out;
  };
  static const Case cases[] = {
      {"success stores the session", true, true, 0, Expect::Session},
      {"kernel failure leaves *out", false, true, ipctest::kInvalidHandle, Expect::Untouched},
      {"refusal stores reply word 3", true, true, ipctest::kServiceNotFound, Expect::LengthWord},
      {"null out still sends", true, false, 0, Expect::Untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quill::sim::RunOptions options;
    // The expected result also sets up the cause: a case that expects "not found" makes the
    // simulation refuse the service.
    if (c.result == ipctest::kServiceNotFound) options.refuse = {"fs:USER"};
    ipctest::runApp(options, [&c] {
      if (c.init) {
        ASSERT_EQ(srvInit(), 0);
      }
      // Taken after srvInit, so the registration request is not counted as part of the lookup.
      const size_t before = received("srv:").size();
      Handle out = kUntouched;

      EXPECT_EQ(srvGetServiceHandleDirect(c.withOut ? &out : nullptr, "fs:USER"), c.result);

      // Without srvInit the kernel rejects the invalid session and the service manager sees
      // nothing; with it, exactly one request arrives, even when the output pointer is null.
      EXPECT_EQ(received("srv:").size(), before + (c.init ? 1 : 0));
      switch (c.out) {
        case Expect::Session:
          // A working session: the file-system service answers on it.
          EXPECT_EQ(FSUSER_Initialize(out), 0);
          break;
        case Expect::LengthWord:
          EXPECT_EQ(out, 7u);  // the service left word 3, the name's length, as it was
          break;
        case Expect::Untouched:
          // Covers two cases: the kernel failure, which must not write the output, and the null
          // pointer, where the variable was never passed.
          EXPECT_EQ(out, kUntouched);
          break;
      }
      if (c.init) srvExit();
    });
  }
}

// Where srvGetServiceHandle finds "fs:USER": the loader's list (duplicated, the service
// manager never asked) or the service manager.
TEST(Srv, GetServiceHandleTriesTheServiceListFirst) {
  struct Case {
    const char* name;
    bool plain;
    std::vector<std::string> handOver;
    bool init;
    bool fromList;
  };
  // The first case has a list but no srvInit, so it can succeed only if the list is searched
  // without the service manager's session.
  const Case cases[] = {
      {"listed name, no srvInit", false, {"fs:USER"}, false, true},
      {"listed name, after srvInit", false, {"hid:USER", "fs:USER"}, true, true},
      {"name not in the list", false, {"hid:USER"}, true, false},
      {"plain process without a list", true, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quill::sim::RunOptions options;
    options.plain = c.plain;
    options.handOver = c.handOver;
    ipctest::runApp(options, [&c] {
      if (c.init) {
        ASSERT_EQ(srvInit(), 0);
      }
      const size_t requestsBefore = received("srv:").size();
      // This is the list's own handle, or 0 when the name is not listed; it is compared below with
      // what the lookup returns.
      const Handle listed = envGetHandle("fs:USER");
      Handle session = 0;
      Result rc = -1;

      const auto calls = kernelCallsOf([&] { rc = srvGetServiceHandle(&session, "fs:USER"); });

      EXPECT_EQ(rc, 0);
      EXPECT_NE(session, 0u);
      if (c.fromList) {
        EXPECT_THAT(calls, ElementsAre("DuplicateHandle"));
        EXPECT_EQ(received("srv:").size(), requestsBefore);
        // The caller must get a handle of its own, since closing the listed one would take it from
        // later lookups.
        EXPECT_NE(session, listed);
        // Closing the duplicate leaves the listed handle open.
        EXPECT_EQ(svcCloseHandle(session), 0);
        Handle again = 0;
        // Duplicating works only on an open handle, so success here shows that the listed one
        // survived the close above.
        EXPECT_EQ(svcDuplicateHandle(&again, listed), 0);
      } else {
        EXPECT_EQ(listed, 0u);
        EXPECT_THAT(calls, ElementsAre("SendSyncRequest"));
        // Together with the single SendSyncRequest, this shows that the one call made went to the
        // service manager.
        EXPECT_EQ(received("srv:").size(), requestsBefore + 1);
      }
      if (c.init) srvExit();
    });
  }
}

}  // namespace
