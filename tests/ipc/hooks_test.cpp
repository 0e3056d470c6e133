// The runtime's default service hooks, seen from outside: the app that keeps them is run by
// its front end, and its trace must show the services started in order and stopped in
// reverse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// The words after the fourth field of a trace line ("T=.. th=.. srv: > w0 w1 ...").
std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// The main thread's requests as "<service> <header>" (the service manager's only for
// RegisterClient: every applet manager command looks its session up anew), and the closing of
// the two long sessions as "close srv:" and "close fs:USER"; the sessions are told by the
// handles the trace shows them arriving with. The applet manager's event thread keeps to
// itself: what it sends depends on when it gets the core, not on the hooks.
std::vector<std::string> serviceEvents(std::istream& trace) {
  std::vector<std::string> events;
  std::string srvSession, fsSession;
  bool fsLookup = false;  // the last lookup asked for "fs:USER" ("fs:U" "SER")
  for (std::string line; std::getline(trace, line);) {
    const std::vector<std::string> f = fields(line);
    if (f.size() < 5 || f[1] != "th=1") continue;
    const std::string& what = f[2];
    if (f[3] == ">" && what == "srv:" && f[4] == "00050100") {
      fsLookup = f.size() > 5 && f[5] == "553a7366";
    } else if (f[3] == ">") {
      events.push_back(what + " " + f[4]);
    } else if (f[3] == "<" && what == "srv:" && f[4] == "00050042" && f.size() > 7 && fsLookup) {
      fsSession = f[7];  // reply word 3
    } else if (what == "svc" && f[3] == "ConnectToPort" && f.size() > 8) {
      srvSession = f[8];  // r1 after "->"
    } else if (what == "svc" && f[3] == "CloseHandle") {
      if (f[4] == srvSession) events.push_back("close srv:");
      if (f[4] == fsSession) events.push_back("close fs:USER");
    }
  }
  return events;
}

TEST(DefaultHooks, StartServicesInOrderAndStopThemInReverse) {
  const std::string tracePath = testing::TempDir() + "ipc_hooks.trace";
  const std::string command = std::string(IPC_HOOKS_APP) + " --trace " + tracePath;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream trace(tracePath);
  ASSERT_TRUE(trace.good());
  const std::string utility = "APT:U 004b00c2";
  EXPECT_THAT(serviceEvents(trace),
              ElementsAre("srv: 00010002",     // srvInit: RegisterClient
                          "APT:U 00010040",    // aptInit: GetLockHandle
                          "APT:U 00020080",    //          Initialize
                          "APT:U 00030040",    //          Enable
                          "APT:U 00430040",    //          NotifyToWait, then the start
                          "fs:USER 08010002",  // fsInit: Initialize
                          "fs:USER 080c00c2",  // sdmcInit: OpenArchive
                          "fs:USER 080e0080",  // sdmcExit: CloseArchive
                          "close fs:USER",     // fsExit
                          utility, utility, utility, utility, utility,  // aptExit
                          "APT:U 00220040",  //          PrepareToCloseApplication
                          "APT:U 00270044",  //          CloseApplication
                          "close srv:"));    // srvExit
  std::remove(tracePath.c_str());
}

}  // namespace
