// One debugging session: the commands of the GDB remote protocol, answered against a Target
// (the machine, machine.h), while the target stands stopped.
//
// Principle of operation
//
// The machine runs on its own and calls stopped() at an instruction boundary whenever a thread
// must stop for the debugger (the start, a breakpoint, a finished step, a fault, an
// interrupt). stopped() tells the client why, then answers its packets until one resumes the
// target, and returns what the machine must do: go on, step one thread, let the run go on
// without the debugger, or end it. Nothing runs while stopped() answers, so the app's time
// stands still. Memory and registers are reached only through the target, which checks every
// address against the process's memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/arm/gdb/server.h"
#include "sim/arm/watch.h"

namespace quill::sim::arm::gdb {

// The registers in the order of the target description: r0-r15, cpsr, d0-d31, fpscr.
struct RegisterFile {
  std::array<uint32_t, 16> r{};
  uint32_t cpsr = 0;
  std::array<uint64_t, 32> d{};
  uint32_t fpscr = 0;
};

class Target {
 public:
  virtual ~Target() = default;
  // The simulated threads' ids, in creation order.
  virtual std::vector<uint32_t> threadIds() = 0;
  // The thread's name, core, priority and state, for `info threads`.
  virtual std::string describeThread(uint32_t id) = 0;
  virtual bool readRegisters(uint32_t id, RegisterFile& out) = 0;
  virtual bool writeRegisters(uint32_t id, const RegisterFile& in) = 0;
  // False when any byte of the range is not the process's memory.
  virtual bool readMemory(uint32_t address, void* out, uint32_t len) = 0;
  virtual bool writeMemory(uint32_t address, const void* in, uint32_t len) = 0;
  virtual void setBreakpoint(uint32_t address, bool on) = 0;
  virtual void setWatchpoint(uint32_t address, uint32_t length, WatchKind kind, bool on) = 0;
};

// Signal numbers of the protocol's stop replies: gdb's own numbering (its gdb_signal values),
// the same for every host, not the host's (whose SIGBUS, 7 on Linux, gdb reads as SIGEMT).
enum Signal : int { kSigInt = 2, kSigIll = 4, kSigTrap = 5, kSigBus = 10, kSigSegv = 11 };

class Session {
 public:
  enum class Action { Continue, Step, Detach, Kill };
  struct Resume {
    Action action = Action::Continue;
    uint32_t thread = 0;  // the thread to step
  };

  Session(std::unique_ptr<Connection> connection, Target& target)
      : connection_(std::move(connection)), target_(target) {}

  // Thread `thread` stopped with `signal`; answers the client until it resumes the target.
  // `announce`: tell the client now (false at the start, where the client asks). `reason`: a
  // stop reply's reason field ("watch:ADDR"); `message`: a line the client prints first.
  Resume stopped(uint32_t thread, int signal, bool announce, const std::string& reason = "",
                 const std::string& message = "");
  // The run ended with `code` while the client was attached.
  void exited(int code);
  // Polled while the target runs: the client asked for a stop (or went away).
  bool interrupted() { return connection_->interrupted(); }
  // The client has a breakpoint at `address`.
  bool breaksAt(uint32_t address) const { return breakpoints_.contains(address); }

 private:
  std::optional<Resume> announceThreads();
  // Answers the client's packets until one resumes the target.
  Resume serve();
  std::string stopReply();
  // Answers one packet; true (with `resume` set) when it resumes the target.
  bool answer(const std::string& packet, Resume& resume);
  std::string readRegisters(uint32_t thread);
  std::string writeRegisters(const std::string& hex);
  std::string readRegister(const std::string& args);
  std::string writeRegister(const std::string& args);
  std::string readMemory(const std::string& args);
  std::string writeMemory(const std::string& args, bool binary);
  std::string breakpoint(const std::string& args, bool insert);
  std::string watchpoint(unsigned type, const std::string& args, bool insert);
  std::string query(const std::string& packet);
  std::string threadList();
  void clearBreakpoints();

  std::unique_ptr<Connection> connection_;
  Target& target_;
  uint32_t stoppedThread_ = 0;
  int signal_ = 0;
  std::string reason_;
  uint32_t selected_ = 0;     // the thread `Hg` chose for registers
  std::set<uint32_t> known_;  // the threads the client has heard of
  std::set<uint32_t> breakpoints_;
  std::set<Watch> watchpoints_;
};

}  // namespace quill::sim::arm::gdb
