/*
 * Answers a gdb client while the target is stopped. stopped() records the stop, tells the client
 * about it and enters serve(), which passes packets to answer() one by one until one of them lets
 * the target go on; the Resume it returns tells the caller how. Register and memory requests go to
 * target_, mostly for the thread in selected_, which starts as the stopped one and moves when the
 * client picks another. The sets of breakpoints, watchpoints and known threads last from one stop
 * to the next.
 */
#include "sim/arm/gdb/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quill::sim::arm::gdb {

namespace {

// The registers as gdb's ARM target knows them: the core and VFP with 32 double registers.
constexpr char kTargetXml[] = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <feature name="org.gnu.gdb.arm.core">
    <reg name="r0" bitsize="32" type="uint32"/>
    <reg name="r1" bitsize="32" type="uint32"/>
    <reg name="r2" bitsize="32" type="uint32"/>
    <reg name="r3" bitsize="32" type="uint32"/>
    <reg name="r4" bitsize="32" type="uint32"/>
    <reg name="r5" bitsize="32" type="uint32"/>
    <reg name="r6" bitsize="32" type="uint32"/>
    <reg name="r7" bitsize="32" type="uint32"/>
    <reg name="r8" bitsize="32" type="uint32"/>
    <reg name="r9" bitsize="32" type="uint32"/>
    <reg name="r10" bitsize="32" type="uint32"/>
    <reg name="r11" bitsize="32" type="uint32"/>
    <reg name="r12" bitsize="32" type="uint32"/>
    <reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="lr" bitsize="32"/>
    <reg name="pc" bitsize="32" type="code_ptr"/>
    <reg name="cpsr" bitsize="32"/>
  </feature>
  <feature name="org.gnu.gdb.arm.vfp">
    <reg name="d0" bitsize="64" type="ieee_double"/>
    <reg name="d1" bitsize="64" type="ieee_double"/>
    <reg name="d2" bitsize="64" type="ieee_double"/>
    <reg name="d3" bitsize="64" type="ieee_double"/>
    <reg name="d4" bitsize="64" type="ieee_double"/>
    <reg name="d5" bitsize="64" type="ieee_double"/>
    <reg name="d6" bitsize="64" type="ieee_double"/>
    <reg name="d7" bitsize="64" type="ieee_double"/>
    <reg name="d8" bitsize="64" type="ieee_double"/>
    <reg name="d9" bitsize="64" type="ieee_double"/>
    <reg name="d10" bitsize="64" type="ieee_double"/>
    <reg name="d11" bitsize="64" type="ieee_double"/>
    <reg name="d12" bitsize="64" type="ieee_double"/>
    <reg name="d13" bitsize="64" type="ieee_double"/>
    <reg name="d14" bitsize="64" type="ieee_double"/>
    <reg name="d15" bitsize="64" type="ieee_double"/>
    <reg name="d16" bitsize="64" type="ieee_double"/>
    <reg name="d17" bitsize="64" type="ieee_double"/>
    <reg name="d18" bitsize="64" type="ieee_double"/>
    <reg name="d19" bitsize="64" type="ieee_double"/>
    <reg name="d20" bitsize="64" type="ieee_double"/>
    <reg name="d21" bitsize="64" type="ieee_double"/>
    <reg name="d22" bitsize="64" type="ieee_double"/>
    <reg name="d23" bitsize="64" type="ieee_double"/>
    <reg name="d24" bitsize="64" type="ieee_double"/>
    <reg name="d25" bitsize="64" type="ieee_double"/>
    <reg name="d26" bitsize="64" type="ieee_double"/>
    <reg name="d27" bitsize="64" type="ieee_double"/>
    <reg name="d28" bitsize="64" type="ieee_double"/>
    <reg name="d29" bitsize="64" type="ieee_double"/>
    <reg name="d30" bitsize="64" type="ieee_double"/>
    <reg name="d31" bitsize="64" type="ieee_double"/>
    <reg name="fpscr" bitsize="32" type="int" group="float"/>
  </feature>
</target>
)";

// These numbers follow from the order of the registers in kTargetXml: 17 core registers (0 to 16),
// then d0 to d31 (17 to 48), then fpscr (49). Changing the order there means changing them and
// slotOf too.
constexpr unsigned kCpsrRegister = 16;
constexpr unsigned kFirstDouble = 17;
constexpr unsigned kFpscrRegister = kFirstDouble + 32;

// A register's bytes in the file: where it lies, and how long it is.
struct Slot {
  void* at;
  size_t size;
};

// The slot points into the caller's file, so it must not outlive it. Register 20, for example, is
// d[3] and 8 bytes long; numbers above 49 have no slot.
std::optional<Slot> slotOf(RegisterFile& file, unsigned n) {
  if (n < 16) return Slot{&file.r[n], 4};
  if (n == kCpsrRegister) return Slot{&file.cpsr, 4};
  if (n >= kFirstDouble && n < kFpscrRegister) return Slot{&file.d[n - kFirstDouble], 8};
  if (n == kFpscrRegister) return Slot{&file.fpscr, 4};
  return std::nullopt;
}

std::string hexNumber(unsigned long value) {
  char text[20];
  std::snprintf(text, sizeof text, "%lx", value);
  return text;
}

// "ADDR,LEN" and what follows it after `tail` (':' for writes), as numbers.
struct Range {
  uint32_t address = 0;
  uint32_t length = 0;
  std::string rest;
};

// With ':' as the tail, "1000,2:abcd" gives address 0x1000, length 2 and rest "abcd". With 0 as
// the tail the length runs to the end. A missing comma, tail or number yields nothing.
std::optional<Range> parseRange(const std::string& args, char tail) {
  const size_t comma = args.find(',');
  if (comma == std::string::npos) return std::nullopt;
  // Takes the first tail after the comma, so binary data that itself contains ':' stays whole in
  // `rest`.
  const size_t end = tail ? args.find(tail, comma) : args.size();
  if (end == std::string::npos) return std::nullopt;
  const auto address = parseHexNumber(args.substr(0, comma));
  const auto length = parseHexNumber(args.substr(comma + 1, end - comma - 1));
  if (!address || !length) return std::nullopt;
  Range r{static_cast<uint32_t>(*address), static_cast<uint32_t>(*length), {}};
  if (tail) r.rest = args.substr(end + 1);
  return r;
}

// A thread id as gdb sends it: hex, or -1 / 0 for "all" and "any".
std::optional<uint32_t> parseThread(const std::string& text) {
  // Both collapse to 0, which the `H` command takes as the stopped thread.
  if (text == "-1" || text == "0") return 0;
  const auto id = parseHexNumber(text);
  if (!id) return std::nullopt;
  return static_cast<uint32_t>(*id);
}

// A watchpoint covers at most this much: each page it touches leaves the recompiler's view.
constexpr uint32_t kMaxWatchLength = 4096;

const std::string kError = "E01";
const std::string kOk = "OK";

}  // namespace

Session::Resume Session::stopped(uint32_t thread, int signal, bool announce,
                                 const std::string& reason, const std::string& message) {
  // Set before anything is served, since requests during the announcements below already read
  // these fields.
  stoppedThread_ = selected_ = thread;
  signal_ = signal;
  reason_ = reason;
  if (!message.empty()) {
    const std::string line = message + "\n";
    // An `O` packet is console text, which gdb takes only while it waits for a stop reply, so it
    // has to go out before one.
    connection_->send("O" + toHex(line.data(), line.size()));
  }
  // Without an announcement no stop reply is sent; the client gets it by asking with `?`.
  if (!announce) return serve();
  if (const auto left = announceThreads()) return *left;
  // announceThreads() has moved the selection to the threads it announced.
  selected_ = thread;
  connection_->send(stopReply());
  return serve();
}

// gdb numbers threads in the order it hears of them, and hears of a thread that stops before
// any other new one; so each thread it has not heard of yet is announced first, oldest first, as
// a thread-creation stop it goes on from at once. Its numbers then follow the threads' creation.
// A stop reply makes its thread the one registers are read from, so the announced thread is
// that meanwhile. Returns the client's detach or kill, if it sent one instead of going on.
std::optional<Session::Resume> Session::announceThreads() {
  for (const uint32_t id : target_.threadIds()) {
    if (known_.contains(id)) continue;
    known_.insert(id);
    selected_ = id;
    connection_->send("T05create:;thread:" + hexNumber(id) + ";");
    const Resume resume = serve();
    // A continue or step here only ends the wait for this announcement; the target does not run in
    // between.
    if (resume.action == Action::Detach || resume.action == Action::Kill) return resume;
  }
  return std::nullopt;
}

Session::Resume Session::serve() {
  Resume resume;
  for (;;) {
    const auto packet = connection_->receive();
    // A client gone lets the run go on, as a detach does.
    if (!packet) {
      // With no client left, nobody could answer a stop at one of these.
      clearBreakpoints();
      return {Action::Detach, 0};
    }
    if (answer(*packet, resume)) return resume;
  }
}

// gdb takes the status as one byte, so only the low 8 bits are sent: -1 is reported as `Wff` and
// 256 as `W00`.
void Session::exited(int code) {
  const auto status = static_cast<uint8_t>(code);
  connection_->send("W" + toHex(&status, 1));
  connection_->close();
}

std::string Session::stopReply() {
  // The reply itself makes the thread known to gdb, so it needs no creation stop later.
  known_.insert(stoppedThread_);
  char text[40];
  std::snprintf(text, sizeof text, "T%02x", signal_);
  std::string reply = text;
  if (!reason_.empty()) reply += reason_ + ";";
  // Signal 5 on thread 1 without a reason gives `T05thread:1;`.
  return reply + "thread:" + hexNumber(stoppedThread_) + ";";
}

// Returns true when the packet lets the target go on, with `resume` filled in and no reply sent
// here, because the next stop is the answer. Every other packet gets one reply, and an empty one
// tells gdb that the command is not supported.
bool Session::answer(const std::string& packet, Resume& resume) {
  const char kind = packet.empty() ? 0 : packet[0];
  const std::string args = packet.empty() ? "" : packet.substr(1);
  std::string reply;
  switch (kind) {
    case '?':
      reply = stopReply();
      break;
    case 'g':
      reply = readRegisters(selected_);
      break;
    case 'G':
      reply = writeRegisters(args);
      break;
    case 'p':
      reply = readRegister(args);
      break;
    case 'P':
      reply = writeRegister(args);
      break;
    case 'm':
      reply = readMemory(args);
      break;
    case 'M':
      reply = writeMemory(args, false);
      break;
    case 'X':
      reply = writeMemory(args, true);
      break;
    case 'Z':
    case 'z':
      reply = breakpoint(args, kind == 'Z');
      break;
    case 'H': {
      const auto id = args.empty() ? std::nullopt : parseThread(args.substr(1));
      if (!id) {
        reply = kError;
      } else {
        // Only `Hg` moves the selection; other operations, such as `Hc`, are accepted without
        // effect.
        if (args[0] == 'g') selected_ = *id ? *id : stoppedThread_;
        reply = kOk;
      }
      break;
    }
    case 'T': {
      const auto id = parseThread(args);
      const auto ids = target_.threadIds();
      reply = id && std::find(ids.begin(), ids.end(), *id) != ids.end() ? kOk : kError;
      break;
    }
    case 'c':
    case 'C':  // with a signal: the console delivers none, so the same
      resume = {Action::Continue, 0};
      return true;
    case 's':
    case 'S':
      // Steps the selected thread, which need not be the one that stopped.
      resume = {Action::Step, selected_};
      return true;
    case 'D':
      // Breakpoints go before the reply, while the target is still stopped, and the socket closes
      // only after the OK is out.
      clearBreakpoints();
      connection_->send(kOk);
      connection_->close();
      resume = {Action::Detach, 0};
      return true;
    case 'k':
      // The protocol expects no reply to a kill.
      connection_->close();
      resume = {Action::Kill, 0};
      return true;
    case 'q':
      reply = query(packet);
      break;
    default:
      break;  // unknown: the empty reply
  }
  connection_->send(reply);
  return false;
}

// Sends the registers in kTargetXml's order without separators: 68 bytes of core registers, 256 of
// doubles and 4 of fpscr, so 656 digits in all.
std::string Session::readRegisters(uint32_t thread) {
  RegisterFile file;
  if (!target_.readRegisters(thread, file)) return kError;
  return toHex(file.r.data(), sizeof file.r) + toHex(&file.cpsr, 4) +
         toHex(file.d.data(), sizeof file.d) + toHex(&file.fpscr, 4);
}

// Fills a local file first and hands it over whole, so a short or malformed packet changes no
// register. Digits beyond the last register are ignored.
std::string Session::writeRegisters(const std::string& hex) {
  RegisterFile file;
  size_t at = 0;
  for (unsigned n = 0; n <= kFpscrRegister; ++n) {
    // Every number up to kFpscrRegister has a slot, so the optional is never empty here.
    const Slot slot = *slotOf(file, n);
    if (at + 2 * slot.size > hex.size() ||
        !fromHex(hex.substr(at, 2 * slot.size), slot.at, slot.size))
      return kError;
    at += 2 * slot.size;
  }
  return target_.writeRegisters(selected_, file) ? kOk : kError;
}

std::string Session::readRegister(const std::string& args) {
  RegisterFile file;
  const auto n = parseHexNumber(args);
  const auto slot = n ? slotOf(file, static_cast<unsigned>(*n)) : std::nullopt;
  // The slot was taken before the file was filled, which works because it points into the file
  // rather than holding a value.
  if (!slot || !target_.readRegisters(selected_, file)) return kError;
  return toHex(slot->at, slot->size);
}

// The target takes whole register files, so this reads the current one, replaces one slot and
// writes all of it back. Values come in memory order: "f=00001000" sets r15 to 0x00100000.
std::string Session::writeRegister(const std::string& args) {
  RegisterFile file;
  const size_t equals = args.find('=');
  // Without a '=' this parses the whole text, but the slot below stays empty and the command
  // fails.
  const auto n = parseHexNumber(args.substr(0, equals));
  const auto slot =
      n && equals != std::string::npos ? slotOf(file, static_cast<unsigned>(*n)) : std::nullopt;
  if (!slot || !target_.readRegisters(selected_, file) ||
      !fromHex(args.substr(equals + 1), slot->at, slot->size))
    return kError;
  return target_.writeRegisters(selected_, file) ? kOk : kError;
}

std::string Session::readMemory(const std::string& args) {
  const auto range = parseRange(args, 0);
  // Each byte takes two digits, so 2048 bytes already fill a reply of kMaxPacket.
  if (!range || range->length > kMaxPacket / 2) return kError;
  std::string bytes(range->length, '\0');
  if (!target_.readMemory(range->address, bytes.data(), range->length)) return kError;
  return toHex(bytes.data(), bytes.size());
}

std::string Session::writeMemory(const std::string& args, bool binary) {
  const auto range = parseRange(args, ':');
  // Bounds the allocation below, as the length is whatever the client wrote.
  if (!range || range->length > kMaxPacket) return kError;
  std::string bytes(range->length, '\0');
  // Binary data was unescaped by the packet reader, so its size must equal the stated length
  // exactly; the hex form must have twice as many digits.
  const bool parsed = binary ? range->rest.size() == range->length
                             : fromHex(range->rest, bytes.data(), range->length);
  if (!parsed) return kError;
  if (binary) bytes = range->rest;
  return target_.writeMemory(range->address, bytes.data(), range->length) ? kOk : kError;
}

// Software breakpoints (Z0) and watchpoints (Z2 write, Z3 read, Z4 access). A breakpoint's
// kind is the size of the instruction it replaces: 2 for Thumb code, 4 for ARM code (3, a
// 32-bit Thumb instruction, is 4 bytes too).
std::string Session::breakpoint(const std::string& args, bool insert) {
  // The empty reply means unsupported, so gdb learns that hardware breakpoints (Z1) are not
  // available; an error would mean that a supported request failed.
  if (args.size() < 2 || args[1] != ',') return "";
  if (args[0] >= '2' && args[0] <= '4') return watchpoint(args[0] - '0', args.substr(2), insert);
  if (args[0] != '0') return "";
  const auto range = parseRange(args.substr(2), 0);
  const uint32_t kind = range ? range->length : 0;
  if (kind < 2 || kind > 4) return kError;
  const uint32_t bytes = kind == 2 ? 2 : 4;
  // A 32-bit Thumb instruction may start at any halfword, so kind 3 needs an alignment of 2
  // although it covers 4 bytes. Kind 4 at 0x00100abe is refused, since that address leaves 2
  // modulo 4.
  const uint32_t alignment = kind == 4 ? 4 : 2;
  uint32_t word;
  // The word read is not used; the read only shows that there is memory at the address.
  if (range->address % alignment != 0 || !target_.readMemory(range->address, &word, bytes))
    return kError;
  target_.setBreakpoint(range->address, insert);
  if (insert) {
    breakpoints_.insert(range->address);
  } else {
    breakpoints_.erase(range->address);
  }
  return kOk;
}

std::string Session::watchpoint(unsigned type, const std::string& args, bool insert) {
  const auto range = parseRange(args, 0);
  if (!range || range->length == 0 || range->length > kMaxWatchLength) return kError;
  std::string bytes(range->length, '\0');
  // Again only a probe: the whole range must be readable, or the watchpoint is refused.
  if (!target_.readMemory(range->address, bytes.data(), range->length)) return kError;
  const auto kind = static_cast<WatchKind>(type - 1);  // Z2, Z3, Z4 in WatchKind's order
  const Watch watch{range->address, range->length, kind};
  // Setting a watchpoint that is there, or removing one that is not, is already done. gdb may
  // repeat these packets, and this way the target hears of each change once.
  if (insert == watchpoints_.contains(watch)) return kOk;
  target_.setWatchpoint(watch.address, watch.length, kind, insert);
  if (insert) {
    watchpoints_.insert(watch);
  } else {
    watchpoints_.erase(watch);
  }
  return kOk;
}

std::string Session::query(const std::string& packet) {
  if (packet.starts_with("qSupported"))
    return "PacketSize=" + hexNumber(kMaxPacket) + ";qXfer:features:read+";
  if (packet == "qAttached") return "1";
  if (packet == "qC") return "QC" + hexNumber(stoppedThread_);
  if (packet == "qfThreadInfo") return threadList();
  // The first reply held the whole list, so the follow-up request just ends it.
  if (packet == "qsThreadInfo") return "l";
  if (packet.starts_with("qThreadExtraInfo,")) {
    // 17 is the length of the prefix, comma included.
    const auto id = parseThread(packet.substr(17));
    if (!id) return kError;
    const std::string text = target_.describeThread(*id);
    return toHex(text.data(), text.size());
  }
  constexpr char kXfer[] = "qXfer:features:read:target.xml:";
  if (packet.starts_with(kXfer)) {
    // Here the range is an offset into the document and the number of bytes wanted.
    const auto range = parseRange(packet.substr(std::strlen(kXfer)), 0);
    if (!range) return kError;
    const std::string xml = kTargetXml;
    // Reading at or past the end is a normal way to finish, not an error.
    if (range->address >= xml.size()) return "l";
    // Leaves one byte of the reply for the `l` or `m` in front.
    const uint32_t len = std::min<uint32_t>(range->length, kMaxPacket - 1);
    const std::string part = xml.substr(range->address, len);
    // `l` marks the last piece; `m` makes gdb ask again from the next offset.
    return (range->address + part.size() >= xml.size() ? "l" : "m") + part;
  }
  return "";
}

// Threads 1 and 2 give "m1,2". Listing a thread makes it known to gdb, so announceThreads() skips
// it afterwards.
std::string Session::threadList() {
  std::string reply = "m";
  for (uint32_t id : target_.threadIds()) {
    if (reply.size() > 1) reply += ',';
    reply += hexNumber(id);
    known_.insert(id);
  }
  return reply.size() > 1 ? reply : "l";
}

// Takes back everything this session has set in the target. The sets end up empty, so a second
// call does nothing.
void Session::clearBreakpoints() {
  for (uint32_t address : breakpoints_) target_.setBreakpoint(address, false);
  breakpoints_.clear();
  for (const Watch& w : watchpoints_) target_.setWatchpoint(w.address, w.length, w.kind, false);
  watchpoints_.clear();
}

}  // namespace quill::sim::arm::gdb
