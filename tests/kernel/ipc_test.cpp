// IPC through the kernel: request decoding, reply encoding, the service manager, shared
// memory, and malformed requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/kernel/result_codes.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/session.h"
#include "sim/kernel/shared_memory.h"
#include "sim/services/result_codes.h"
#include "tests/kernel/echo_service.h"
#include "tests/kernel/harness.h"
#include "tests/support/guest.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;

// A header holds the command id from bit 16 up, the number of normal words from bit 6 and the
// number of translate words in the low six bits. 0x000100C0 is command 1 with 3 normal words, as 3
// << 6 is 0xC0. The reply 0x00010100 has 4, as 4 << 6 is 0x100: the result and the three echoed
// words.
TEST(Ipc, RequestWordsReachTheServiceAndTheReplyComesBack) {
  runOnKernel(
      [] {
        uint32_t s;
        ASSERT_EQ(connectToPort("test:echo", s), 0);
        setWords({0x000100C0, 11, 22, 33});
        ASSERT_EQ(sendRequest(s), 0);
        const uint32_t* cmd = commandBuffer();
        EXPECT_EQ(cmd[0], 0x00010100u);
        EXPECT_EQ(cmd[1], 0u);
        EXPECT_EQ((std::vector<uint32_t>{cmd[2], cmd[3], cmd[4]}),
                  (std::vector<uint32_t>{11, 22, 33}));
        // The record keeps the request as it was sent, header included, although the reply has
        // since overwritten the command buffer.
        EXPECT_EQ(gEcho->received.back().words, (std::vector<uint32_t>{0x000100C0, 11, 22, 33}));
      },
      withServices());
}

// The request 0x00020004 is command 2 with four translate words: descriptor 0 for one copied
// handle, the handle, a static buffer descriptor and its address. That descriptor has the size
// from bit 14, the buffer index from bit 10 and the kind 0x2 at the bottom, so it describes 7
// bytes, "hello!" and its terminator, as buffer 1.
TEST(Ipc, HandlesAndStaticBuffersAreTranslatedBothWays) {
  runOnKernel(
      [] {
        uint32_t s, ev;
        connectToPort("test:echo", s);
        createEvent(kSticky, ev);
        char text[8] = "hello!";
        char received[16] = {};
        uint32_t* statics = commandBuffer() + 0x40;  // +0x180 of the page
        // Describes where the reply's static buffer 0 may be written, and how much fits: 16 bytes
        // at received. It has to be in place before the request is sent, since the kernel uses it
        // while delivering the reply.
        statics[0] = (sizeof received << 14) | 0x2;
        statics[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(received));
        setWords({0x00020004, 0x00000000, ev, (7u << 14) | (1u << 10) | 0x2,
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text))});
        ASSERT_EQ(sendRequest(s), 0);
        const uint32_t* cmd = commandBuffer();
        // 0x40 is one normal word, the result, and the low 4 counts the translate words that
        // follow it.
        EXPECT_EQ(cmd[0], 0x00020044u);
        EXPECT_EQ(cmd[2], 0x00000000u) << "one copied handle";
        const uint32_t copy = cmd[3];
        EXPECT_NE(copy, ev);
        // The index bits are now 0, because the service answers in buffer 0 what it was sent in
        // buffer 1.
        EXPECT_EQ(cmd[4], (7u << 14) | 0x2u);
        // The reply names the client's own receive buffer, the place the bytes were copied to.
        EXPECT_EQ(cmd[5], statics[1]);
        EXPECT_STREQ(received, "hello!");
        // Signals through the old handle and waits through the new one, which works only if both
        // name one object.
        signalEvent(ev);
        EXPECT_EQ(waitOne(copy, 0), 0) << "the copy names the same event";
      },
      withServices());
}

TEST(Ipc, TheServiceManagerHandsOutSessionsToRegisteredClientsOnly) {
  runOnKernel(
      [] {
        uint32_t srv;
        ASSERT_EQ(connectToPort("srv:", srv), 0);
        // Sends a name the way the service manager takes it: eight bytes in two words, padded with
        // zeros, then the length. A longer name is cut to eight bytes while the length is passed
        // on as given, so a test can send a length that does not match. The header 0x00050100 is
        // command 5 with four normal words.
        auto getHandle = [&](const char* name, uint32_t length) {
          uint32_t words[2] = {};
          std::memcpy(words, name, std::min<size_t>(std::strlen(name), 8));
          setWords({0x00050100, words[0], words[1], length, 0});
          EXPECT_EQ(sendRequest(srv), 0);
          return static_cast<int32_t>(commandBuffer()[1]);
        };
        // The same request is refused before the client registers, whatever name it asks for.
        EXPECT_EQ(getHandle("test:echo", 8), sim::rc::kNotRegistered);
        // Command 1 with two translate words: 0x20 asks for the process id, and the word after it
        // is the place for that id.
        setWords({0x00010002, 0x20, 0});
        ASSERT_EQ(sendRequest(srv), 0);
        EXPECT_EQ(commandBuffer()[1], 0u);
        EXPECT_EQ(getHandle("nothere", 7), sim::rc::kServiceNotFound);
        EXPECT_EQ(getHandle("fs:USER", 7), sim::rc::kServiceNotFound) << "refused";
        // Nine is more than the eight bytes a name can have, so the length is refused before any
        // lookup.
        EXPECT_EQ(getHandle("test:echo", 9), sim::rc::kInvalidNameSize);
        ASSERT_EQ(getHandle("test:ech", 8), sim::rc::kServiceNotFound)
            << "only the full name counts";
        uint32_t ev;
        createEvent(kSticky, ev);
        // Creating an event is no IPC call and leaves the command buffer alone, so the last reply
        // is still there: command 5 with one normal word, the error, and no handle.
        EXPECT_EQ(commandBuffer()[0], 0x00050040u);
      },
      withServices());
}

TEST(Ipc, SharedMemoryMapsWhereAskedWithThePermissionsAllowed) {
  runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        // Command 3 with one normal word; the 0 asks for a block the process may only read.
        setWords({0x00030040, 0});
        ASSERT_EQ(sendRequest(s), 0);
        // The reply is header, result, handle descriptor and handle, so the handle is word 3.
        const uint32_t block = commandBuffer()[3];
        // The third register holds the permissions asked for: 3 is read and write, 1 is read only.
        // The address is the one that succeeds further down, so here the permissions alone are at
        // fault, and the refusal must not leave the address taken.
        EXPECT_EQ(svc(0x1F, {block, 0x10000000, 3, 0x10000000}).sword(0), rc::kInvalidCombination)
            << "a read-only block cannot be mapped writable";
        // 0x10000800 lies in the middle of a 0x1000-byte page, and a mapping has to start on a
        // page boundary.
        EXPECT_EQ(svc(0x1F, {block, 0x10000800, 1, 0x10000000}).sword(0), rc::kMisalignedAddress);
        // This address is aligned but lies outside the range where shared memory may be mapped,
        // which is a different error.
        EXPECT_EQ(svc(0x1F, {block, 0x08000000, 1, 0x10000000}).sword(0), rc::kInvalidAddress);
        ASSERT_EQ(svc(0x1F, {block, 0x10000000, 1, 0x10000000}).sword(0), 0);
        EXPECT_EQ(*reinterpret_cast<volatile uint8_t*>(uintptr_t{0x10000000}), 0x5A);
        // Written from the service's side of the block and then read through the client's mapping;
        // a mapping that was only a copy would still show the old byte.
        gEcho->block->data()[1] = 0x77;
        EXPECT_EQ(*reinterpret_cast<volatile uint8_t*>(uintptr_t{0x10000001}), 0x77)
            << "one memory, two views";
        EXPECT_EQ(svc(0x1F, {block, 0x10000000, 1, 0x10000000}).sword(0), rc::kInvalidAddressState);
        // The block is mapped, but not at this address: an unmap has to name the address the
        // mapping starts at.
        EXPECT_EQ(svc(0x20, {block, 0x10001000}).sword(0), rc::kInvalidAddressState);
        EXPECT_EQ(svc(0x20, {block, 0x10000000}).sword(0), 0);
        // The first unmap removed the mapping, so a second one finds nothing there.
        EXPECT_EQ(svc(0x20, {block, 0x10000000}).sword(0), rc::kInvalidAddressState);
      },
      withServices());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers catch the fault and report it before they end the process.
#define EXPECT_SEGV(statement) EXPECT_DEATH(statement, "SEGV")
#else
#define EXPECT_SEGV(statement) EXPECT_EXIT(statement, testing::KilledBySignal(SIGSEGV), "")
#endif

TEST(Ipc, AWriteThroughAReadOnlyMappingIsACrashOfTheApp) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer takes over the fault before the crash report can";
#endif
  // The block is mapped with permission 1, read only, so the store after the mapping call faults.
  // The fault ends the simulated run with a message naming the address, and the test process
  // itself goes on to check it.
  const auto run = runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        setWords({0x00030040, 0});
        sendRequest(s);
        svc(0x1F, {commandBuffer()[3], 0x10000000, 1, 0x10000000});
        *reinterpret_cast<volatile uint8_t*>(uintptr_t{0x10000000}) = 1;
      },
      withServices());
  EXPECT_EQ(run.end.status, sim::kBreak);
  EXPECT_THAT(run.end.message, testing::HasSubstr("write to 0x10000000 (not allowed there)"));
}

// Requests the kernel must refuse before the service sees them. All but the last two rows use the
// same session, so each row also shows that the refusals before it did no lasting harm.
TEST(Ipc, MalformedRequestsGetErrorsAndTheSimulatorGoesOn) {
  std::vector<std::string> problems;
  runOnKernel(
      [&] {
        uint32_t s, ev, arb;
        connectToPort("test:echo", s);
        createEvent(kSticky, ev);
        createArbiter(arb);
        static char small[4];
        const auto smallAddr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(small));
        // The first two rows concern the 64-word buffer. 0x00010FFF asks for 63 normal and 63
        // translate words, which makes 127 with the header; 0x00010FC1 asks for 63 and 1, which
        // makes 65, just one too many.
        struct Case {
          const char* what;
          // In a handle descriptor the bits from 26 up hold the number of handles less one:
          // 0x04000000 announces two, but only one word follows. 0x0000C002 describes a static
          // buffer of 3 bytes, yet the header counts no further word for its address. A lent
          // buffer has its size from bit 4 and its rights in bits 1 and 2, so 0xC may be written
          // and 0x8 gives no right at all.
          std::vector<uint32_t> words;
          uint32_t session;
          // What the kernel call itself returns, not the service's answer in word 1 of the buffer.
          int32_t result;
        } cases[] = {
            {"counts run past the buffer", {0x00010FFF}, s, rc::kOutOfRange},
            {"63 normal and 1 translate word", {0x00010FC1}, s, rc::kOutOfRange},
            {"descriptor of an unknown kind",
             {0x00020002, 0x00000004, 0},
             s,
             rc::kInvalidCombination},
            {"handle bits in a handle descriptor",
             {0x00020002, 0x00000100, ev},
             s,
             rc::kInvalidCombination},
            {"handle count past the end", {0x00020002, 0x04000000, ev}, s, rc::kOutOfRange},
            {"process id with a count", {0x00020002, 0x04000020, 0}, s, rc::kInvalidCombination},
            {"process id with every count bit",
             {0x00020002, 0xFC000020, 0},
             s,
             rc::kInvalidCombination},
            {"process id with the move bit",
             {0x00020002, 0x00000030, 0},
             s,
             rc::kInvalidCombination},
            {"descriptor without its payload", {0x00020001, 0x0000C002}, s, rc::kOutOfRange},
            {"closed handle passed", {0x00020002, 0x00000000, 0x7FFF1}, s, rc::kInvalidHandle},
            {"static buffer outside the process",
             {0x00020002, (16u << 14) | 0x2, 0x00001000},
             s,
             rc::kInvalidPointer},
            {"static buffer too large",
             {0x00020002, (0x3FFFFu << 14) | 0x2, smallAddr},
             s,
             rc::kOutOfRange},
            {"buffer outside the process",
             {0x00040002, (0x100u << 4) | 0xC, 0x00002000},
             s,
             rc::kInvalidPointer},
            {"writable buffer in read-only memory",
             {0x00040002, (0x10u << 4) | 0xC, 0x1FF80000},
             s,
             rc::kInvalidPointer},
            {"buffer without rights",
             {0x00040002, (0x10u << 4) | 0x8, smallAddr},
             s,
             rc::kInvalidCombination},
            {"invalid session", {0x00010000}, 0x12345, rc::kInvalidHandle},
            {"session of the wrong kind", {0x00010000}, arb, rc::kInvalidHandle},
        };
        for (const Case& c : cases) {
          // Copies just the words of the row; whatever the previous row left behind them stays in
          // the buffer.
          std::memcpy(commandBuffer(), c.words.data(), c.words.size() * 4);
          EXPECT_EQ(sendRequest(c.session), c.result) << c.what;
        }
        // The service answers what the kernel lets through.
        setWords({0x00090000});
        // Now there are two results to tell apart: the kernel delivered the request, so the call
        // returns 0, and the service's refusal is in word 1 of the reply.
        EXPECT_EQ(sendRequest(s), 0);
        EXPECT_EQ(static_cast<int32_t>(commandBuffer()[1]), sim::rc::kUnknownCommand);
        // Command 1 with two normal words where it takes three.
        setWords({0x00010080, 1, 2});
        EXPECT_EQ(sendRequest(s), 0);
        EXPECT_EQ(static_cast<int32_t>(commandBuffer()[1]), sim::rc::kInvalidCommandShape);
        // And the session still works.
        setWords({0x000100C0, 1, 2, 3});
        EXPECT_EQ(sendRequest(s), 0);
        EXPECT_EQ(commandBuffer()[1], 0u);
        uint32_t closed;
        connectToPort("test:echo", closed);
        closeHandle(closed);
        EXPECT_EQ(sendRequest(closed), rc::kInvalidHandle) << "closed session";
      },
      [] {
        auto o = withServices();
        // Several rows pass bad addresses, and with the default setting the first of them would
        // end the run.
        o.endOnBadAddress = false;
        return o;
      }());
}

// A refused reply reaches nothing of the client: the handles it carried are not installed
// (closing the client's own handle then ends the object), its command buffer keeps the request.
TEST(Ipc, ARefusedReplyInstallsNoHandles) {
  // Constant data the process can read but not write, so a reply copied here would have to change
  // memory that is read-only.
  static const char kReadOnly[16] = "read-only";
  struct Case {
    const char* what;
    // The first row has room for the 7 bytes of the reply, so only the address is wrong. The
    // second offers 2 bytes at the same read-only address and gets kOutOfRange, which shows that
    // the size is checked before the address.
    uint32_t receiveDescriptor;
    const void* receiveArea;
    int32_t result;
  } cases[] = {
      {"receive buffer in read-only data", (16u << 14) | 0x2, kReadOnly, rc::kInvalidPointer},
      {"receive buffer too small", (2u << 14) | 0x2, kReadOnly, rc::kOutOfRange},
      {"no receive buffer described", 0, nullptr, rc::kOutOfRange},
  };
  runOnKernel(
      [&] {
        uint32_t s;
        connectToPort("test:echo", s);
        static const char kText[] = "hello!";
        for (const Case& c : cases) {
          SCOPED_TRACE(c.what);
          uint32_t ev;
          createEvent(kSticky, ev);
          uint32_t* receive = commandBuffer() + 0x40;  // +0x180 of the page
          receive[0] = c.receiveDescriptor;
          receive[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.receiveArea));
          // The request itself is valid and reaches the service; what fails is the delivery of the
          // reply, which would carry a copy of ev and the text.
          setWords({0x00020004, 0x00000000, ev, (sizeof kText << 14) | (1u << 10) | 0x2,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kText))});
          EXPECT_EQ(sendRequest(s), c.result);
          // A delivered reply would have put 0x00020044 here.
          EXPECT_EQ(commandBuffer()[0], 0x00020004u) << "the request is left as it was";
          EXPECT_STREQ(kReadOnly, "read-only");
          // The record holds only a weak reference, so it can watch the event without keeping it
          // alive.
          const std::weak_ptr<sim::KObject> event = gEcho->received.back().handles.at(0);
          // The client's own handle still keeps the event alive, so the reference can only expire
          // through the close that follows.
          ASSERT_FALSE(event.expired());
          closeHandle(ev);
          // Had the copy been installed before the reply was refused, that handle would still hold
          // the event here.
          EXPECT_TRUE(event.expired()) << "the client holds a handle the reply never told of";
        }
      },
      [] {
        auto o = withServices();
        o.endOnBadAddress = false;
        return o;
      }());
}

// A service keeps what it was sent, but owns none of it: a session sent to its own service
// still ends when the client closes it.
TEST(Ipc, ASessionSentToItsOwnServiceEndsWithItsHandle) {
  runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        // Command 5 with one copied handle: the session's own. If the service kept a strong
        // reference to it, the session would be held by the very service it leads to and would
        // never end.
        setWords({0x00050002, 0x00000000, s});
        ASSERT_EQ(sendRequest(s), 0);
        EXPECT_EQ(commandBuffer()[1], 0u);
        // Sending the handle copies it for the request only and does not close the client's
        // session.
        EXPECT_EQ(gEcho->closedSessions, 0);
        closeHandle(s);
        EXPECT_EQ(gEcho->closedSessions, 1);
        // The request is still in the record, but its reference to the session has expired.
        EXPECT_TRUE(gEcho->received.back().handles.at(0).expired());
      },
      withServices());
}

// Requests may carry 16 KiB of static buffers each: the record is bounded in bytes, keeping
// the newest.
TEST(Ipc, TheRecordOfRequestsIsBoundedInBytes) {
  static char big[0x4000];
  runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        const auto addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(big));
        // Twice as many requests as their 16 KiB buffers alone would need to fill the limit, so
        // the record has to drop some on the way.
        const size_t requests = 2 * sim::RequestLog::kByteLimit / sizeof big;
        for (size_t i = 0; i < requests; ++i) {
          // Marks each request with the low byte of its number, so the check at the end can tell
          // which one is the newest.
          big[0] = static_cast<char>(i);
          setWords({0x00050002, (0x4000u << 14) | (1u << 10) | 0x2, addr});
          ASSERT_EQ(sendRequest(s), 0);
        }
        const sim::RequestLog& log = gEcho->received;
        EXPECT_LE(log.bytes(), sim::RequestLog::kByteLimit);
        EXPECT_LT(log.size(), requests);
        // By their buffers alone, about half of the requests would fit. More than a quarter must
        // remain, so a record that simply empties itself when full does not pass.
        EXPECT_GT(log.size(), requests / 4);
        // The loop ends at requests - 1, so this byte belongs to the last request sent. Buffer 1
        // is the index given in the descriptor's bit 10.
        EXPECT_EQ(log.back().staticBuffers.at(1).at(0), static_cast<uint8_t>(requests - 1));
      },
      withServices());
}

char gShortGlobal[4] = "abc";

TEST(Ipc, ABufferMayCoverAnyProcessMemoryNotJustOneHostObject) {
  // On the host the image's globals lie between sanitizer redzones, which are process memory
  // all the same: the kernel must copy across them.
  runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        const auto addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gShortGlobal));
        // Describes 64 bytes from an object of only 4, so the copy runs on into whatever lies
        // behind it in the image. Mirror takes four translate words and gets two here, which does
        // not matter: only the kernel's result and the recorded copy are checked.
        setWords({0x00020002, (64u << 14) | (1u << 10) | 0x2, addr});
        EXPECT_EQ(sendRequest(s), 0);
        // The recorded copy has the full 64 bytes, not just the 4 of the global.
        EXPECT_EQ(gEcho->received.back().staticBuffers.at(1).size(), 64u);
      },
      withServices());
}

TEST(Ipc, ALentBufferIsWrittenInPlace) {
  runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        uint8_t buf[32] = {};
        // Command 4 with two translate words. The descriptor (16 << 4) | 0xC is 0x10C: 16 bytes
        // the service may write, half of buf.
        setWords({0x00040002, (16u << 4) | 0xC,
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buf))});
        ASSERT_EQ(sendRequest(s), 0);
        // Index 15 is the last byte lent and index 16 the first one after it, so the two checks
        // fix the exact end of the write.
        EXPECT_EQ(buf[15], 0xAB);
        EXPECT_EQ(buf[16], 0) << "only the lent bytes";
      },
      withServices());
}

TEST(Ipc, TheTraceShowsRequestAndReplyWords) {
  char* text = nullptr;
  size_t size = 0;
  // The stream sets text and size when it is flushed or closed, so neither is read before the
  // fclose below, and the memory is the test's to free.
  FILE* trace = open_memstream(&text, &size);
  runOnKernel(
      [] {
        uint32_t s;
        connectToPort("test:echo", s);
        setWords({0x000100C0, 0xA, 0xB, 0xC});
        sendRequest(s);
      },
      withServices(trace));
  std::fclose(trace);
  const std::string t(text, size);
  std::free(text);
  // The lines begin with a time that the test cannot know, so it looks for the rest of the line,
  // from the space after the time up to the line's end.
  EXPECT_NE(t.find(" th=1 test:echo > 000100c0 0000000a 0000000b 0000000c\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find(" th=1 test:echo < 00010100 00000000 0000000a 0000000b 0000000c\n"),
            std::string::npos)
      << t;
}

// The lines of a trace without their "T=<tick> " field.
std::vector<std::string> untimed(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // line begins with "T=".
    EXPECT_EQ(line.rfind("T=", 0), 0u) << line;
    // "T=120 th=1 debug" becomes "th=1 debug". In a line without a space find() gives npos, and
    // adding 1 wraps round to 0, so the whole line is kept.
    lines.push_back(line.substr(line.find(' ') + 1));
  }
  return lines;
}

// Keeps the order of the trace, so that the result can be compared with a full list.
std::vector<std::string> notesOf(const std::vector<std::string>& lines) {
  std::vector<std::string> notes;
  for (const std::string& line : lines) {
    if (line.find(" note ") != std::string::npos) notes.push_back(line);
  }
  return notes;
}

// True only when the lines of run follow each other directly and in that order; a line from
// elsewhere between them makes it false.
bool contains(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// Keeps the low 32 bits, which is the whole address for memory the simulated process can use.
uint32_t addressOf(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Beside the request and reply lines, which stay as they are, the trace names each command,
// decodes its result and says why a request was refused, by the service or by the kernel; it
// also carries the text of every debug string.
TEST(Ipc, TheTraceNotesTheCommandItsResultAndWhyItWasRefused) {
  char* text = nullptr;
  size_t size = 0;
  FILE* trace = open_memstream(&text, &size);
  // The line break and the quotes must come out escaped, or one debug string would spread over two
  // lines of the trace.
  static const char kDebug[] = "two\nlines, \"quoted\"";
  const KernelRun run = runOnKernel(
      [] {
        uint32_t echo, srv, ev;
        connectToPort("test:echo", echo);
        connectToPort("srv:", srv);
        createEvent(kSticky, ev);
        static const char kBytes[8] = "abcdefg";
        // Puts the words at the start of the buffer and clears the receive descriptor, so a Mirror
        // request that is otherwise valid fails only when its reply is delivered.
        auto send = [](uint32_t session, std::vector<uint32_t> words) {
          std::memcpy(commandBuffer(), words.data(), words.size() * 4);
          commandBuffer()[0x40] = 0;  // no receive buffer described at +0x180
          sendRequest(session);
        };
        // Sends the true length with the name, cut to the eight bytes that fit.
        auto lookup = [&](const char* name) {
          uint32_t w[2] = {};
          std::memcpy(w, name, std::min<size_t>(std::strlen(name), 8));
          send(srv, {0x00050100, w[0], w[1], static_cast<uint32_t>(std::strlen(name)), 0});
        };
        send(echo, {0x000100C0, 1, 2, 3});
        send(echo, {0x00090000});
        send(echo, {0x00010080, 1, 2});
        send(echo, {0x00010FFF});
        send(echo, {0x00020002, 0x00000004, 0});
        send(echo, {0x00020002, 0x00000000, 0x7FFF1});
        send(echo, {0x00020004, 0x00000000, ev, (7u << 14) | (1u << 10) | 0x2, addressOf(kBytes)});
        // Asked for twice: this time the session is not registered and that is the reason given;
        // after the registration below, the reason is that the name is refused.
        lookup("fs:USER");
        send(srv, {0x00010002, 0x20, 0});
        lookup("fs:USER");
        lookup("nothere");
        // No session stands behind this handle, so there is no service or command to name: it adds
        // no note and shows up only as a failed kernel call.
        sendRequest(0x12345);
        svc(0x3D, {reinterpret_cast<uintptr_t>(kDebug), sizeof kDebug - 1});
      },
      withServices(trace));
  std::fclose(trace);
  const std::vector<std::string> lines = untimed(std::string(text, size));
  std::free(text);

  EXPECT_TRUE(contains(lines, {"th=1 test:echo > 000100c0 00000001 00000002 00000003",
                               "th=1 test:echo < 00010100 00000000 00000001 00000002 00000003",
                               "th=1 test:echo note Echo -> Success"}));
  // Marks requests the kernel turned down itself, before the service saw them. A service's own
  // refusals go without it, and a reply that cannot be delivered has a wording of its own.
  const std::string refused = "the kernel refused the request: ";
  // Compares the full list, so a missing note, an extra one or a change of order fails as well.
  EXPECT_EQ(notesOf(lines),
            (std::vector<std::string>{
                "th=1 test:echo note Echo -> Success",
                "th=1 test:echo note command 0x0009 -> UnknownCommand: no such command",
                "th=1 test:echo note Echo -> InvalidCommandShape: sent with 2 normal and 0 "
                "translate words, where it takes 3 and 0",
                "th=1 test:echo note Echo -> OutOfRange: " + refused +
                    "63 normal and 63 translate words run past the 64-word command buffer",
                "th=1 test:echo note Mirror -> InvalidCombination: " + refused +
                    "translate word 0x00000004 is no descriptor of a known kind",
                "th=1 test:echo note Mirror -> InvalidHandle: " + refused +
                    "handle 0x0007fff1 is not open",
                "th=1 test:echo note Mirror -> OutOfRange: the kernel could not deliver the "
                "reply: receive buffer 0 (descriptor 0x00000000 at +0x180) holds no 0x7 bytes",
                "th=1 srv: note GetServiceHandle -> NotRegistered: this session has not sent "
                "RegisterClient",
                "th=1 srv: note RegisterClient -> Success",
                "th=1 srv: note GetServiceHandle -> NotFound: \"fs:USER\" is refused (--refuse)",
                "th=1 srv: note GetServiceHandle -> NotFound: no service \"nothere\"",
                "th=1 debug note \"two\\nlines, \\\"quoted\\\"\"",
            }));
  // A kernel call that fails names its result after the registers.
  EXPECT_TRUE(contains(lines, {"th=1 svc SendSyncRequest 00012345 -> d8e007f7 InvalidHandle"}));
  // The debug text still goes where it always went.
  EXPECT_EQ(run.debug, std::vector<std::string>{kDebug});
}

// Every line is in the file as soon as it is traced, whatever stream the trace was given: a
// run that stops in svcBreak (or crashes, or is killed) leaves the whole trace behind even if
// nobody flushes or closes the stream afterwards.
TEST(Ipc, EveryTraceLineIsInTheFileAtOnce) {
  const std::string path = testing::TempDir() + "kernel_trace_lines.trace";
  FILE* trace = std::fopen(path.c_str(), "w");  // fully buffered, as a plain file is
  ASSERT_NE(trace, nullptr);
  // Opens the file anew on each call and so sees only what has already left the trace stream's
  // buffer.
  auto onDisk = [&path] {
    HostMemory host;  // the test reads the host's file, also inside the run
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return untimed(text.str());
  };
  // Lives outside the body, because the body ends in svcBreak and never returns.
  std::vector<std::string> seenInsideTheRun;
  const KernelRun run = runOnKernel(
      [&] {
        uint32_t echo;
        connectToPort("test:echo", echo);
        setWords({0x000100C0, 1, 2, 3});
        sendRequest(echo);
        static const char kText[] = "still running";
        svc(0x3D, {reinterpret_cast<uintptr_t>(kText), sizeof kText - 1});
        seenInsideTheRun = onDisk();
        svc(0x3C, {1, 0, 0});  // svcBreak(USERBREAK_ASSERT) ends the run
      },
      withServices(trace));
  EXPECT_EQ(run.end.status, sim::kBreak);
  // Has to be read before fclose, which would write out anything still buffered and hide a line
  // that was late.
  const std::vector<std::string> atTheEnd = onDisk();  // the stream is still open
  std::fclose(trace);
  std::remove(path.c_str());

  EXPECT_TRUE(
      contains(seenInsideTheRun, {"th=1 test:echo > 000100c0 00000001 00000002 00000003",
                                  "th=1 test:echo < 00010100 00000000 00000001 00000002 00000003",
                                  "th=1 test:echo note Echo -> Success"}));
  EXPECT_TRUE(contains(seenInsideTheRun, {"th=1 debug note \"still running\""}));
  ASSERT_FALSE(seenInsideTheRun.empty());
  // The line of a debug string's kernel call comes after its note, and reading the file adds no
  // line, so this call must be the last one seen.
  EXPECT_EQ(seenInsideTheRun.back().rfind("th=1 svc OutputDebugString ", 0), 0u)
      << "the last call before the file was read";
  ASSERT_FALSE(atTheEnd.empty());
  // Nothing follows the arrow: the call never returns, so its line has no result, and it still has
  // to be in the file.
  EXPECT_EQ(atTheEnd.back(), "th=1 svc Break 00000001 00000000 00000000 ->");
}

}  // namespace
}  // namespace quill::test
