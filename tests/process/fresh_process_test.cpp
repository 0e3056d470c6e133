// Two processes in one host program: whatever the first leaves behind (open sessions, pieces of
// every allocator, a heap in use, a thread still running), the next starts as a fresh process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <3ds.h>

#include "source/internal.h"
#include "tests/support/guest.h"

namespace {

// What a process finds when it first asks for things; the same for every fresh process.
struct FirstLook {
  uintptr_t linear = 0, linearHeap = 0, vram = 0, mappable = 0, heap = 0;
  long connects = -1, requests = -1;

  bool operator==(const FirstLook&) const = default;
};

void PrintTo(const FirstLook& l, std::ostream* os) {
  *os << std::hex << "linear 0x" << l.linear << " (heap 0x" << l.linearHeap << "), vram 0x"
      << l.vram << ", mappable 0x" << l.mappable << ", malloc 0x" << l.heap << std::dec << ", "
      << l.connects << " connect(s), " << l.requests << " request(s)";
}

long count(const std::vector<std::string>& log, size_t from, const std::string& what) {
  return std::count_if(
      log.begin() + static_cast<long>(from), log.end(),
      [&](const std::string& line) { return line.find(what) != std::string::npos; });
}

FirstLook look() {
  std::vector<std::string> log;
  quill::sim::RunOptions options;
  options.kernelLog = &log;
  FirstLook seen;
  size_t start = 0;
  const auto result = quill::test::runGuest(options, [&](int, char**) {
    start = log.size();  // the log is the simulator's: reading it takes no heap
    srvInit();
    sdmcInit();
    seen.linearHeap = __vexo_linear_heap;
    seen.linear = reinterpret_cast<uintptr_t>(linearAlloc(0x100));
    seen.vram = reinterpret_cast<uintptr_t>(vramAlloc(0x100));
    seen.mappable = reinterpret_cast<uintptr_t>(mappableAlloc(0x1000));
    seen.heap = reinterpret_cast<uintptr_t>(malloc(100));
    sdmcExit();
    fsExit();
    srvExit();
    return 0;
  });
  EXPECT_EQ(result.status, quill::sim::kEnded) << result.message;
  seen.connects = count(log, start, "svc ConnectToPort");
  // srv: RegisterClient, GetServiceHandle; fs:USER: Initialize, OpenArchive, CloseArchive. A
  // client that still counted the last process's reference would skip its share.
  seen.requests = count(log, start, "svc SendSyncRequest");
  return seen;
}

void waitForever(void*) {
  Handle never;
  svcCreateEvent(&never, RESET_ONESHOT);
  svcWaitSynchronization(never, -1);
}

TEST(FreshProcess, StartsCleanAfterOneThatLeftAbruptly) {
  const FirstLook fresh = look();
  EXPECT_EQ(fresh.linear, fresh.linearHeap);
  EXPECT_EQ(fresh.vram, 0x1F000000u);
  EXPECT_EQ(fresh.mappable, 0x10000000u);
  EXPECT_EQ(fresh.connects, 1);
  EXPECT_EQ(fresh.requests, 5);

  const auto abrupt = quill::test::runGuest({}, [](int, char**) -> int {
    srvInit();
    sdmcInit();
    linearAlloc(0x3000);
    vramAlloc(0x3000);
    mappableAlloc(0x3000);
    static void* pieces[50];  // never given back
    for (void*& piece : pieces) piece = malloc(1000);
    pieces[0] = new std::string(100, 'x');
    threadCreate(waitForever, nullptr, 0x1000, 0x30, 1, true);
    svcExitProcess();
  });
  ASSERT_EQ(abrupt.status, quill::sim::kEnded) << abrupt.message;
  EXPECT_FALSE(abrupt.exitCode.has_value());  // it never went through the exit sequence

  EXPECT_EQ(look(), fresh);
}

}  // namespace
