// The service clients' reference counts against the real simulated services: whatever exits
// and failed inits came before, the next successful init must connect (the kernel log shows
// the connection) and its one exit must disconnect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/services/fs.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::kernelCallsOf;
using ::testing::ElementsAreArray;

struct Client {
  const char* name;
  Result (*init)();
  void (*exit)();
  Handle* (*session)();
  std::vector<std::string> connection;  // the kernel calls of a connecting init
  void (*failInit)();                   // an init that fails, the cause undone afterwards
  void (*setUp)();                      // before the steps, and undone after them
  void (*tearDown)();
};

// The service manager cannot connect while the process's handle table is full.
void failSrvInit() {
  static Handle events[300];
  int created = 0;
  while (created < 300 && svcCreateEvent(&events[created], RESET_ONESHOT) == 0) created++;
  ASSERT_LT(created, 300) << "the handle table never filled";
  EXPECT_LT(srvInit(), 0);
  while (created > 0) svcCloseHandle(events[--created]);
}

// Without the service manager the file-system client finds no service.
void failFsInit() {
  srvExit();
  EXPECT_LT(fsInit(), 0);
  ASSERT_EQ(srvInit(), 0);
}

void openSrv() {
  ASSERT_EQ(srvInit(), 0);
}

void noStep() {}

const Client kClients[] = {
    {"srv",
     srvInit,
     srvExit,
     srvGetSessionHandle,
     {"ConnectToPort", "SendSyncRequest"},
     failSrvInit,
     noStep,
     noStep},
    {"fs",
     fsInit,
     fsExit,
     fsGetSessionHandle,
     {"SendSyncRequest", "SendSyncRequest"},
     failFsInit,
     openSrv,
     srvExit},
};

// Steps: 'I' an init that succeeds, 'E' an exit, 'F' an init that fails.
struct Case {
  const char* name;
  const char* steps;
};

const Case kCases[] = {
    {"nothing before", ""},
    {"an exit with no init", "E"},
    {"two exits after one init", "IEE"},
    {"three exits after two inits", "IIEEE"},
    {"a failed init", "F"},
    {"a failed init and its caller's exit", "FE"},
    {"a failed init after an unmatched exit", "EF"},
};

TEST(RefCount, TheNextInitConnectsAndItsExitDisconnects) {
  for (const Client& client : kClients) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(client.name) + ": " + c.name);
      ipctest::runApp({}, [&] {
        client.setUp();
        for (const char* step = c.steps; *step != '\0'; step++) {
          if (*step == 'I') {
            EXPECT_EQ(client.init(), 0);
          } else if (*step == 'E') {
            client.exit();
          } else {
            client.failInit();
          }
        }
        ASSERT_EQ(*client.session(), 0u) << "connected after the steps";

        Result rc = -1;
        EXPECT_THAT(kernelCallsOf([&] { rc = client.init(); }),
                    ElementsAreArray(client.connection));
        EXPECT_EQ(rc, 0);
        EXPECT_NE(*client.session(), 0u);
        EXPECT_THAT(kernelCallsOf(client.exit), ElementsAreArray({"CloseHandle"}));
        EXPECT_EQ(*client.session(), 0u);
        client.tearDown();
      });
    }
  }
}

}  // namespace
