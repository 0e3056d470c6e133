// Start-up and exit: the heaps in both start modes, the argument copy and the stack placed
// above it, the hooks and the main thread's variables, what happens when the kernel refuses a
// step, and the kernel calls that begin and end every process.
#include <gtest/gtest.h>

#include <cstring>

#include "source/internal.h"
#include "tests/spine/spine_test.h"

namespace {

using quill::sim::RunOptions;
using spine::callsBetween;
using spine::KernelCall;
using spine::mark;
using spine::names;

constexpr u32 kHeapBase = 0x08000000;
constexpr u32 kMiB = 0x100000;
// Follows the pointer size of the build, so the expected argument layouts below hold for any
// width.
constexpr uintptr_t kPointer = sizeof(char*);

uintptr_t address(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

// --- Heaps ----------------------------------------------------------------------------------

struct Heaps {
  // Plain copies of the start-up globals, taken inside the guest so that the test can check them
  // after the run.
  u32 heap = 0, heapSize = 0, linear = 0, linearSize = 0;
  uintptr_t fakeEnd = 0;
  voidfn retAddr = nullptr;
};

// What start-up left for the app to see.
Heaps heapsSeenByMain() {
  return {__vexo_heap,
          __vexo_heap_size,
          __vexo_linear_heap,
          __vexo_linear_heap_size,
          address(fake_heap_end),
          __system_retAddr};
}

TEST(Startup, PlainProcessSplitsHalfTheFreeMemoryBetweenTwoEqualHeaps) {
  RunOptions options;
  options.plain = true;
  // The extra 0x234 bytes keep half of the free memory from being a whole number of pages, so the
  // rounding down shows in the result.
  options.imageBytes = 10 * kMiB + 0x234;  // of the old model's 64 MiB application region
  Heaps seen;
  auto run = spine::runTraced(options, [&](int, char**) {
    seen = heapsSeenByMain();
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  // Free: 54 MiB less 0x234; half: 27 MiB less 0x11A; in whole pages: 27 MiB less 4 KiB.
  EXPECT_EQ(seen.heapSize, 27 * kMiB - 0x1000);
  // Both heaps get the same rounded half, 0x01AFF000 bytes each.
  EXPECT_EQ(seen.linearSize, 27 * kMiB - 0x1000);
  EXPECT_EQ(seen.heap, kHeapBase);
  EXPECT_NE(seen.linear, 0u);
  // The C library's heap ends where the application heap does, here 0x08000000 + 0x01AFF000 =
  // 0x09AFF000.
  EXPECT_EQ(seen.fakeEnd, kHeapBase + seen.heapSize);
  // No loader started this process, so there is no address to return to and the run has to end in
  // ExitProcess.
  EXPECT_EQ(seen.retAddr, nullptr);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls.back().name, "ExitProcess");
}

TEST(Startup, RegionQueriesCountTheImageAndBothHeaps) {
  RunOptions options;
  // 4 MiB for the application heap and 3 MiB for the linear one; being different, they cannot be
  // mistaken for each other.
  options.heapSize = 0x00400000;
  options.linearHeapSize = 0x00300000;
  u32 application = 0, system = 0, base = 0, all = 0;
  s64 used = 0;
  auto result = quill::test::runGuest(options, [&](int, char**) {
    application = osGetMemRegionSize(MEMREGION_APPLICATION);
    system = osGetMemRegionSize(MEMREGION_SYSTEM);
    base = osGetMemRegionSize(MEMREGION_BASE);
    all = osGetMemRegionSize(MEMREGION_ALL);
    used = osGetMemRegionUsed(MEMREGION_APPLICATION);
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(application, 64 * kMiB);  // the old model's regions
  EXPECT_NE(system, 0u);
  EXPECT_NE(base, 0u);
  // The total is compared with the sum of the three queries, so the sizes of the system and base
  // regions need not be known here.
  EXPECT_EQ(all, application + system + base);
  // Both heaps come out of the application region, so its use is the image plus 7 MiB. The sum is
  // made in 64 bits, like the value returned.
  EXPECT_EQ(used, s64{options.imageBytes} + 0x00400000 + 0x00300000);
}

TEST(Startup, LoaderGivesTheHeapSizesAndTakesControlBack) {
  RunOptions options;
  options.heapSize = 0x00400000;
  options.linearHeapSize = 0x00300000;
  Heaps seen;
  auto run = spine::runTraced(options, [&](int, char**) {
    seen = heapsSeenByMain();
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(seen.heap, kHeapBase);
  EXPECT_EQ(seen.heapSize, 0x00400000u);
  EXPECT_EQ(seen.linearSize, 0x00300000u);
  // The address through which control goes back to the loader. With it set, the process must not
  // end itself, so no ExitProcess may appear anywhere in the record.
  EXPECT_NE(seen.retAddr, nullptr);
  for (const KernelCall& call : run.calls) EXPECT_NE(call.name, "ExitProcess");
}

TEST(Startup, RefusedApplicationHeapStopsTheProcessBeforeMainSayingWhy) {
  struct Case {
    // Zero is refused as well as too much: the application heap is required, and start-up does not
    // go on without one.
    u32 heapSize;
    const char* why;
  };
  const Case cases[] = {
      {0, "start-up: application heap of 0x0 bytes refused by the kernel"},
      // Far more than the region holds.
      {0x7FFFF000, "start-up: application heap of 0x7ffff000 bytes refused by the kernel"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.heapSize = c.heapSize;
    // Set only by the body, so it stays false if the process stopped before main.
    bool ran = false;
    auto run = spine::runTraced(options, [&](int, char**) {
      ran = true;
      return 0;
    });
    EXPECT_TRUE(spine::panicked(run.result)) << run.result.message;
    EXPECT_FALSE(ran);
    // Compares the whole debug output, so the reason must be given once and nothing else may be
    // printed.
    EXPECT_EQ(run.debug, std::vector<std::string>{c.why});
  }
}

TEST(Startup, RefusedLinearHeapLeavesItEmptyAndIsNotFreed) {
  static const char kExit[] = "exit";
  RunOptions options;
  // More than the region holds, so the kernel refuses it. Unlike the application heap, a missing
  // linear heap does not stop the process.
  options.linearHeapSize = 0x7FFFF000;
  Heaps seen;
  auto run = spine::runTraced(options,
                              [&](int, char**) {
                                // Main still runs, and must see address and size both zero, not
                                // the size that was asked for.
                                seen = heapsSeenByMain();
                                return 0;
                              },
                              {.appExit = [] { mark(kExit); }});
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  EXPECT_EQ(seen.linear, 0u);
  EXPECT_EQ(seen.linearSize, 0u);
  EXPECT_EQ(seen.heapSize, options.heapSize);
  // Only the application heap is given back.
  std::vector<KernelCall> frees;
  // The exit hook's mark limits the search to the calls made while shutting down, which leaves out
  // the allocations of start-up.
  for (const KernelCall& call : callsBetween(run.calls, kExit, nullptr)) {
    if (call.name == "ControlMemory") frees.push_back(call);
  }
  ASSERT_EQ(frees.size(), 1u);
  // The second register is the address being freed.
  EXPECT_EQ(frees[0].in[1], kHeapBase);
}

TEST(Startup, MissingArbiterStopsTheProcessBeforeMain) {
  RunOptions options;
  // The loader's handles fill the process's handle table: no room for the arbiter.
  for (int i = 0; i < 256; i++) options.handOver.push_back("h" + std::to_string(i));
  bool ran = false;
  auto run = spine::runTraced(options, [&](int, char**) {
    ran = true;
    return 0;
  });
  EXPECT_TRUE(spine::panicked(run.result)) << run.result.message;
  EXPECT_FALSE(ran);
  ASSERT_FALSE(run.calls.empty());
  // The arbiter is the first thing start-up asks for, so its failure comes before any heap exists.
  EXPECT_EQ(run.calls.front().name, "CreateAddressArbiter");
  // The first register written holds the result code, which is negative on failure.
  EXPECT_LT(static_cast<s32>(run.calls.front().out[0]), 0);
  EXPECT_EQ(run.debug, std::vector<std::string>{"start-up: no address arbiter for the locks (the "
                                                "kernel answered 0xd8600413)"});
}

// --- Arguments and the main thread's stack -----------------------------------------------

TEST(Startup, ArgumentsAreCopiedBelowTheMainThreadsStack) {
  RunOptions options;
  options.args = {"a", "bc"};
  int argc = 0;
  char** argv = nullptr;
  std::vector<std::string> strings;
  std::vector<uintptr_t> pointers;
  uintptr_t stackTop = 0, heapStart = 0;
  auto result = quill::test::runGuest(options, [&](int c, char** v) {
    quill::test::HostMemory host;  // the test keeps the vectors
    argc = c;
    argv = v;
    // Runs to `c` inclusive to pick up the null pointer that ends argv as well.
    for (int i = 0; i <= c; i++) pointers.push_back(address(v[i]));
    for (int i = 0; i < c; i++) strings.emplace_back(v[i]);
    stackTop = __quillrt_startup.mainStackTop;
    heapStart = address(fake_heap_start);
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  ASSERT_EQ(argc, 2);
  // The pointer array is the first thing in the application heap.
  EXPECT_EQ(address(argv), kHeapBase);
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "bc"}));
  // Three pointers (the last one null), then "a\0bc\0" right behind them, unaligned.
  EXPECT_EQ(pointers,
            (std::vector<uintptr_t>{kHeapBase + 3 * kPointer, kHeapBase + 3 * kPointer + 2, 0}));
  // The 5 is the two strings with their terminators, 2 + 3 bytes.
  const uintptr_t copyEnd = kHeapBase + 3 * kPointer + 5;
  // The stack size is added first and the sum then rounded up to a multiple of 8. With 8-byte
  // pointers the copy ends at offset 29, and 0x801D becomes 0x8020.
  EXPECT_EQ(stackTop, (copyEnd + 0x8000 + 7) & ~uintptr_t{7});
  EXPECT_EQ(heapStart, stackTop);  // the runtime library's heap begins above the stack
}

// __system_initArgv on lists laid out by hand, in the image where 32-bit addresses reach.
alignas(8) char gList[64];
// Stands in for the application heap while the list is copied; the copy must start at its first
// byte.
alignas(8) char gHeap[256];

struct ArgvCase {
  const char* name;
  // Signed, so that a negative count can be tried.
  s32 count;
  std::vector<std::string> strings;
  int argc;
  // The pointers, including the closing null one, plus the bytes of the strings, with no rounding
  // up at the end.
  uintptr_t consumed;  // how far fake_heap_start moves
};

// Lets GoogleTest show a case by its name in messages instead of dumping its bytes.
void PrintTo(const ArgvCase& c, std::ostream* os) {
  *os << c.name;
}

class ArgumentList : public testing::TestWithParam<ArgvCase> {};

TEST_P(ArgumentList, IsCopiedAsCountedStrings) {
  const ArgvCase& c = GetParam();
  std::memset(gList, 0, sizeof gList);
  // The list is a 32-bit count followed by the strings packed one after another, each with its
  // terminator. Two strings "a" and "bc" take 4 + 2 + 3 bytes.
  std::memcpy(gList, &c.count, 4);
  size_t at = 4;
  for (const std::string& s : c.strings) {
    std::memcpy(gList + at, s.c_str(), s.size() + 1);
    at += s.size() + 1;
  }
  // This test calls __system_initArgv directly, without a guest run, so the globals it redirects
  // are the test program's own and have to be put back.
  const u32 savedList = __system_arglist;
  char* const savedStart = fake_heap_start;
  __system_arglist = static_cast<u32>(address(gList));
  fake_heap_start = gHeap;

  __system_initArgv();
  // Results are taken out before the globals are restored, since `consumed` depends on the moved
  // fake_heap_start.
  const int argc = __system_argc;
  char** const argv = __system_argv;
  const uintptr_t consumed = address(fake_heap_start) - address(gHeap);

  // Restored before the checks, so that code running after a failed one does not see a heap start
  // inside gHeap.
  __system_arglist = savedList;
  fake_heap_start = savedStart;
  EXPECT_EQ(argc, c.argc);
  EXPECT_EQ(address(argv), address(gHeap));
  EXPECT_EQ(consumed, c.consumed);
  // The strings were copied into gHeap, so they can still be read after the restore.
  for (int i = 0; i < argc; i++) EXPECT_EQ(std::string(argv[i]), c.strings[i]);
  // Holds for an empty list too: argc is 0 and the only pointer is the null one.
  EXPECT_EQ(argv[argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ArgumentList,
    testing::Values(ArgvCase{"TwoStrings", 2, {"a", "bc"}, 2, 3 * kPointer + 5},
                    ArgvCase{"EmptyString", 1, {""}, 1, 2 * kPointer + 1},
                    ArgvCase{"NoArguments", 0, {}, 0, kPointer},
                    // A negative count describes no strings: taken as an empty list.
                    ArgvCase{"NegativeCount", -1, {}, 0, kPointer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, StackTopIsTheNextMultipleOfEightAboveTheStackSize) {
  struct Case {
    uintptr_t start;
    u32 size;
    uintptr_t top;
  };
  // The first start is unaligned: 17 + 0x8000 is 0x8011, rounded up to 0x8018. The second sum is
  // already a multiple of 8 and stays. In the third it is the size that is odd.
  const Case cases[] = {
      {kHeapBase + 17, 0x8000, kHeapBase + 0x8018},
      {kHeapBase + 24, 0x8000, kHeapBase + 0x8018},
      {kHeapBase, 0x1001, kHeapBase + 0x1008},
  };
  char* const savedStart = fake_heap_start;
  char* const savedEnd = fake_heap_end;
  const u32 savedSize = __stacksize__;
  for (const Case& c : cases) {
    fake_heap_start = reinterpret_cast<char*>(c.start);
    // 1 MiB of heap leaves room for each case, so the check for a stack that does not fit stays
    // out of the way.
    fake_heap_end = reinterpret_cast<char*>(kHeapBase + 0x100000);
    __stacksize__ = c.size;
    EXPECT_EQ(__system_placeMainStack(), c.top);
    // Placing the stack also moves the heap's start to its top, so later allocations begin above
    // it.
    EXPECT_EQ(address(fake_heap_start), c.top);
  }
  fake_heap_start = savedStart;
  fake_heap_end = savedEnd;
  __stacksize__ = savedSize;
}

TEST(Startup, StackThatWouldNotFitTheHeapStopsTheProcess) {
  auto run = spine::runTraced({}, [&](int, char**) {
    // Start-up has already placed one stack by now. Leaving only 256 bytes of heap makes a second
    // call fail for its default size, 0x8000.
    fake_heap_end = fake_heap_start + 0x100;
    __system_placeMainStack();
    return 0;
  });
  EXPECT_TRUE(spine::panicked(run.result)) << run.result.message;
  EXPECT_EQ(run.debug, std::vector<std::string>{
                           "start-up: a main thread stack of 0x8000 bytes does not fit the heap"});
}

TEST(Startup, ClearMemZeroesWholeWords) {
  for (u32 length : {0u, 1u, 4u, 5u, 8u}) {
    alignas(4) unsigned char buffer[16];
    // Filled with ones so that bytes cleared too far show up as well as bytes missed.
    std::memset(buffer, 0xFF, sizeof buffer);
    ClearMem(buffer, length);
    // The length rounded up to whole words: 0 stays 0, 1 and 4 give 4, 5 and 8 give 8.
    const u32 cleared = (length + 3) & ~3u;
    for (u32 i = 0; i < sizeof buffer; i++) {
      EXPECT_EQ(buffer[i], i < cleared ? 0 : 0xFF) << "length " << length << " byte " << i;
    }
  }
}

// --- Hooks, thread variables and the record of the machine steps ----------------------------

int gZeroInitialised;

TEST(Startup, InstallsTheHooksAndTheMainThreadsVariables) {
  __syscalls_t hooks{};
  ThreadVars vars{};
  StartupRecord record{};
  uintptr_t stackTopInAppInit = 0, heapStartInAppInit = 0;
  auto result = quill::test::runGuest({},
                                      [&](int, char**) {
                                        // Copied while the guest's main runs, and compared only
                                        // after the run.
                                        hooks = __syscalls;
                                        vars = *getThreadVars();
                                        record = __quillrt_startup;
                                        return 0;
                                      },
                                      {.appInit = [&] {
                                        // The appInit hook runs before main, so these two show how
                                        // far start-up had come by then.
                                        stackTopInAppInit = __quillrt_startup.mainStackTop;
                                        heapStartInAppInit = address(fake_heap_start);
                                      }});
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;

  // Null entries are checked as well as filled ones: the hooks for growing the heap and for
  // closing locks are left unset.
  EXPECT_EQ(hooks.sbrk_r, nullptr);
  EXPECT_EQ(hooks.exit, __vexo_exit);
  EXPECT_EQ(hooks.gettod_r, __quillrt_gtod);
  // The C library's locks are the same LightLock and RecursiveLock that apps use, plugged in
  // without wrappers.
  EXPECT_EQ(hooks.lock_init, LightLock_Init);
  EXPECT_EQ(hooks.lock_acquire, LightLock_Lock);
  EXPECT_EQ(hooks.lock_try_acquire, LightLock_TryLock);
  EXPECT_EQ(hooks.lock_release, LightLock_Unlock);
  EXPECT_EQ(hooks.lock_close, nullptr);
  EXPECT_EQ(hooks.lock_init_recursive, RecursiveLock_Init);
  EXPECT_EQ(hooks.lock_acquire_recursive, RecursiveLock_Lock);
  EXPECT_EQ(hooks.lock_try_acquire_recursive, RecursiveLock_TryLock);
  EXPECT_EQ(hooks.lock_release_recursive, RecursiveLock_Unlock);
  EXPECT_EQ(hooks.lock_close_recursive, nullptr);
  EXPECT_EQ(hooks.getreent, __vexo_get_reent);

  EXPECT_EQ(vars.magic, THREADVARS_MAGIC);
  // The main thread was not made by threadCreate, so it has no Thread object.
  EXPECT_EQ(vars.thread_ptr, nullptr);
  // The main thread uses the C library's global reentrancy structure, not one of its own.
  EXPECT_EQ(vars.reent, _impure_ptr);
  // On ARM the thread pointer stands 8 bytes before the thread-local data, the size of the ABI's
  // two-word header.
  EXPECT_EQ(address(vars.tls_tp), address(__tls_start) - 8);

  // The stack had moved before the services came up.
  EXPECT_NE(stackTopInAppInit, 0u);
  // Equal addresses mean the heap's start had already been moved up to the top of the stack.
  EXPECT_EQ(heapStartInAppInit, stackTopInAppInit);

  // The clearing that the host program loader did covers the program's zero-initialised data.
  EXPECT_EQ(record.bssClearLength % 4, 0u);
  // Together with the next check, this puts the variable inside the cleared range, whose end is
  // exclusive.
  EXPECT_LE(record.bssStart, address(&gZeroInitialised));
  EXPECT_LT(address(&gZeroInitialised), record.bssStart + record.bssClearLength);
}

// --- The kernel calls around main ----------------------------------------------------------

struct ModeCase {
  const char* name;
  bool plain;
  // Names of the services the loader passes on; empty for the plain process, which gets none.
  std::vector<std::string> handOver;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ProcessLifetime : public testing::TestWithParam<ModeCase> {};

TEST_P(ProcessLifetime, BeginsAndEndsWithTheSameKernelCalls) {
  static const char kInit[] = "init", kExit[] = "exit";
  RunOptions options;
  options.plain = GetParam().plain;
  options.handOver = GetParam().handOver;
  Heaps seen;
  std::vector<Handle> handed;
  Handle arbiter = 0;
  auto run = spine::runTraced(options,
                              [&](int, char**) {
                                quill::test::HostMemory host;  // the test keeps `handed`
                                seen = heapsSeenByMain();
                                // Fetched inside the guest so that the last handle closed at exit
                                // can be recognised as the arbiter.
                                arbiter = __sync_get_arbiter();
                                for (const std::string& name : GetParam().handOver)
                                  handed.push_back(envGetHandle(name.c_str()));
                                return 0;
                              },
                              {.appInit = [] { mark(kInit); }, .appExit = [] { mark(kExit); }});
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;

  std::vector<std::string> start = {"CreateAddressArbiter", "ControlMemory", "ControlMemory"};
  // A plain process is given no heap sizes and has to work them out, so one query comes between
  // the arbiter and the two allocations.
  if (options.plain) start.insert(start.begin() + 1, "GetSystemInfo");
  auto begin = callsBetween(run.calls, nullptr, kInit);
  ASSERT_EQ(names(begin), start);
  // Counted from the end, because the extra query of the plain mode shifts the positions from the
  // front.
  const KernelCall& heap = begin[begin.size() - 2];
  const KernelCall& linear = begin.back();
  // The registers are operation, two addresses, size and permission, where 3 is read and write.
  // The application heap asks for a fixed address.
  EXPECT_EQ(heap.in, (std::vector<uint32_t>{MEMOP_ALLOC, kHeapBase, 0, seen.heapSize, 3}));
  // Address 0 leaves the place to the kernel; main sees the one it chose as `seen.linear`.
  EXPECT_EQ(linear.in, (std::vector<uint32_t>{MEMOP_ALLOC_LINEAR, 0, 0, seen.linearSize, 3}));

  // Shutting down frees the linear heap before the application heap, then closes the loader's
  // handles in list order and the arbiter last.
  std::vector<std::string> end = {"ControlMemory", "ControlMemory"};
  for (size_t i = 0; i < handed.size(); i++) end.push_back("CloseHandle");
  end.push_back("CloseHandle");  // the arbiter
  // Only the plain process ends itself; under a loader, closing the arbiter is the last kernel
  // call.
  if (options.plain) end.push_back("ExitProcess");
  auto exit = callsBetween(run.calls, kExit, nullptr);
  ASSERT_EQ(names(exit), end);
  // The size freed must equal the size allocated, and a free passes 0 as its permission.
  EXPECT_EQ(exit[0].in, (std::vector<uint32_t>{MEMOP_FREE, seen.linear, 0, seen.linearSize, 0}));
  EXPECT_EQ(exit[1].in, (std::vector<uint32_t>{MEMOP_FREE, kHeapBase, 0, seen.heapSize, 0}));
  // Index 2 skips the two frees. With two services, their handles are at 2 and 3 and the arbiter
  // at 4.
  for (size_t i = 0; i < handed.size(); i++) EXPECT_EQ(exit[2 + i].in[0], handed[i]);
  EXPECT_EQ(exit[2 + handed.size()].in[0], arbiter);
}

INSTANTIATE_TEST_SUITE_P(Startup, ProcessLifetime,
                         testing::Values(ModeCase{"Plain", true, {}},
                                         ModeCase{"Loader", false, {"srv:", "hid:USER"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
