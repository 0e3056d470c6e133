// The GDB server's protocol from a raw client: what no debugger sends on purpose (bad
// checksums, unknown and malformed packets, memory outside the process, huge lengths, a second
// client) gets the protocol's answer and leaves the run unharmed; an interrupt stops a spinning
// app; kill, detach and a client that goes away each end the session without hanging the run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "sim/arm/gdb/packet.h"

namespace quill::sim::arm::gdb {
namespace {

// The runner with --gdb 0 and `app` (the debuggee unless said) in `mode`, its output read
// through a pipe: the line that names the port first, the rest at finish().
class DebuggedRun {
 public:
  explicit DebuggedRun(const std::string& mode, const std::string& app = QUILL_DEBUGGEE) {
    const std::string command =
        std::string("timeout 120 ") + QUILL_RUN + " " + app + " --gdb 0 -- " + mode + " 2>&1";
    pipe_ = popen(command.c_str(), "r");
    char line[1024];
    const std::regex waiting("waiting for the debugger on 127\\.0\\.0\\.1:([0-9]+):");
    while (pipe_ && port_ == 0 && std::fgets(line, sizeof line, pipe_)) {
      output_ += line;
      std::cmatch match;
      if (std::regex_search(line, match, waiting)) port_ = std::stoi(match[1]);
    }
  }
  ~DebuggedRun() {
    if (pipe_) finish();
  }

  int port() const { return port_; }

  // A client socket to the runner's port; -1 when refused.
  int dial() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
    // A reply that never comes fails the test instead of hanging it.
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
  }

  bool connect() {
    client_ = dial();
    return client_ >= 0;
  }
  void hangUp() {
    close(client_);
    client_ = -1;
  }

  void sendRaw(const std::string& bytes) {
    ASSERT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // The next byte from the server; 0 when it is gone or silent.
  char byte() {
    char c = 0;
    return recv(client_, &c, 1, 0) == 1 ? c : 0;
  }
  // The payload of the server's next packet, skipping acknowledgements; "<none>" if none comes.
  std::string reply() {
    char c;
    while ((c = byte()) != '$')
      if (c == 0) return "<none>";
    std::string payload;
    while ((c = byte()) != '#') {
      if (c == 0) return "<none>";
      payload += c;
    }
    byte();
    byte();
    return payload;
  }
  std::string request(const std::string& payload) {
    sendRaw(framePacket(payload));
    return reply();
  }
  // The stop after `stop`, past the thread-creation stops the server sends first for threads
  // the client has not heard of, each gone on from at once, as gdb does.
  std::string pastCreations(std::string stop) {
    while (stop.starts_with("T05create:")) stop = request("c");
    return stop;
  }

  // The run's status once it has ended; its output in output().
  int finish() {
    if (client_ >= 0) hangUp();
    char buffer[1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe_)) > 0) output_.append(buffer, got);
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  FILE* pipe_ = nullptr;
  int port_ = 0;
  int client_ = -1;
  std::string output_;
};

class GdbProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(QUILL_DEBUGGEE, R_OK) != 0) {
      if (std::getenv("QUILL_REQUIRE_ARM")) FAIL() << QUILL_DEBUGGEE " is missing";
      GTEST_SKIP() << "SKIPPED: the arm build is absent (" QUILL_DEBUGGEE ")";
    }
  }
};

TEST_F(GdbProtocol, BadInputGetsTheProtocolsAnswersAndTheRunGoesOn) {
  DebuggedRun run("frames");
  ASSERT_NE(run.port(), 0) << run.output();
  ASSERT_TRUE(run.connect());

  run.sendRaw("$g#00");
  EXPECT_EQ(run.byte(), '-') << "a bad checksum asks for the packet again";

  struct Case {
    std::string request;
    std::string reply;  // a regex
  };
  const Case cases[] = {
      {"vBogus", ""},                       // unknown: the empty reply
      {"m00100000,8", "[0-9a-f]{16}"},      // the image's first bytes
      {"m000ffffc,8", "E01"},               // across the process's lower edge
      {"mfffffffc,8", "E01"},               // past the top of the address space
      {"m00100000,ffffffff", "E01"},        // a huge length
      {"m00100000", "E01"},                 // no length
      {"mzz,4", "E01"},                     // no number
      {"M00001000,4:01020304", "E01"},      // a write outside the process
      {"M00100000,4:0102", "E01"},          // fewer bytes than the length
      {"p99", "E01"},                       // no such register
      {"P0=12", "E01"},                     // a short register value
      {"Hgzz", "E01"},                      // no such thread id
      {"T7fff", "E01"},                     // no such thread
      {"Z0,00100002,4", "E01"},             // an ARM breakpoint off an instruction boundary
      {"Z0,00100001,2", "E01"},             // a Thumb one off a halfword
      {"Z0,00100000,5", "E01"},             // no instruction is 5 bytes
      {"Z0,00100002,2", "OK"},              // Thumb code's breakpoints are on halfwords
      {"z0,00100002,2", "OK"},              // and off again
      {"Z0,00001000,4", "E01"},             // a breakpoint outside the process
      {"qThreadExtraInfo,1", "[0-9a-f]+"},  // the main thread, described
  };
  for (const Case& c : cases)
    EXPECT_TRUE(std::regex_match(run.request(c.request), std::regex(c.reply))) << c.request;

  // Code, which the app may not write, takes a debugger's write (put back before the app runs).
  const std::string before = run.request("m00100010,4");
  EXPECT_EQ(run.request("M00100010,4:deadbeef"), "OK");
  EXPECT_EQ(run.request("m00100010,4"), "deadbeef");
  EXPECT_EQ(run.request("M00100010,4:" + before), "OK");

  // A packet longer than the server takes is refused whole, and the next one is understood.
  EXPECT_EQ(run.request("m" + std::string(2 * kMaxPacket, '0') + ",4"), "E01");
  EXPECT_EQ(run.request("?"), "T05thread:1;");

  EXPECT_EQ(run.dial(), -1) << "a second client is refused";

  EXPECT_EQ(run.request("c"), "W00");
  EXPECT_EQ(run.finish(), 0) << run.output();
  EXPECT_NE(run.output().find("frames: result 65, counter 30, answer 7"), std::string::npos)
      << run.output();
}

TEST_F(GdbProtocol, AnInterruptStopsASpinningAppAndKillEndsTheRun) {
  DebuggedRun run("spin");
  ASSERT_NE(run.port(), 0) << run.output();
  ASSERT_TRUE(run.connect());
  // In one write: the spin would end the run as a deadlock after 10 s of virtual time, a
  // second or two of the host's, and nothing may come between on a loaded machine.
  run.sendRaw(framePacket("c") + "\x03");
  EXPECT_EQ(run.pastCreations(run.reply()), "T02thread:1;");
  // r0-r15, cpsr, d0-d31 and fpscr: 328 bytes.
  EXPECT_EQ(run.request("g").size(), 2u * 328);
  run.sendRaw(framePacket("k"));
  EXPECT_EQ(run.finish(), 0) << run.output();
  EXPECT_EQ(run.output().find("spin: released"), std::string::npos) << run.output();
}

// A fault stops with gdb's own number for its signal, which is not the host's: SIGBUS is 10
// there (7, Linux's, is SIGEMT to gdb). Going on ends the run as the crash it is.
TEST_F(GdbProtocol, FaultsStopWithTheProtocolsSignalNumbers) {
  struct Case {
    const char* mode;
    const char* reply;
  };
  const Case cases[] = {
      {"exclusive", "T0athread:1;"},  // SIGBUS: an unaligned exclusive access
      {"read", "T0bthread:1;"},       // SIGSEGV: a read of unmapped memory
      {"undefined", "T04thread:1;"},  // SIGILL
      {"bkpt", "T05thread:1;"},       // SIGTRAP: a `bkpt` instruction
  };
  for (const Case& c : cases) {
    DebuggedRun run(c.mode, QUILL_MACHINE_APP);
    ASSERT_NE(run.port(), 0) << run.output();
    ASSERT_TRUE(run.connect());
    EXPECT_EQ(run.pastCreations(run.request("c")), c.reply) << c.mode;
    EXPECT_EQ(run.request("c"), "W02") << c.mode;
    EXPECT_EQ(run.finish(), 2) << run.output();
  }
}

// Detaching, or just going away, lets the run go on to its end.
TEST_F(GdbProtocol, DetachOrHangingUpLetsTheRunFinish) {
  for (const bool detach : {true, false}) {
    DebuggedRun run("frames");
    ASSERT_NE(run.port(), 0) << run.output();
    ASSERT_TRUE(run.connect());
    EXPECT_EQ(run.request("Z0,001001d0,4"), "OK");
    if (detach) EXPECT_EQ(run.request("D"), "OK");
    run.hangUp();
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_NE(run.output().find("frames: result 65"), std::string::npos) << run.output();
  }
}

}  // namespace
}  // namespace quill::sim::arm::gdb
