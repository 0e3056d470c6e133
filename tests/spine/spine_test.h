// Shared by the spine tests: running a guest while recording its kernel calls, marking points
// in that record, and letting other simulated threads run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <3ds.h>

#include "tests/support/guest.h"

namespace spine {

// One kernel call as the simulator traced it: the registers it read and the ones it wrote.
struct KernelCall {
  std::string name;
  std::vector<uint32_t> in;
  std::vector<uint32_t> out;
};

struct TracedRun {
  quill::sim::RunResult result;
  std::vector<KernelCall> calls;
  std::vector<std::string> debug;
};

// Runs `body` as the app's main in a fresh process and returns every kernel call it made.
TracedRun runTraced(quill::sim::RunOptions options, std::function<int(int, char**)> body,
                    quill::test::GuestHooks hooks = {});

// Marks a point of the run in its kernel calls; `mark` must be a string literal, whose address
// identifies it.
void mark(const char* mark);

// The calls made between two marks (from the start or to the end when a mark is null).
std::vector<KernelCall> callsBetween(const std::vector<KernelCall>& calls, const char* from,
                                     const char* to);

std::vector<std::string> names(const std::vector<KernelCall>& calls);

// Lets every other simulated thread run until it waits: the caller sleeps for `ns` of virtual
// time, which only passes while all threads wait.
void sleepFor(s64 ns);

// Whether the run stopped in svcBreak(USERBREAK_PANIC).
bool panicked(const quill::sim::RunResult& result);

constexpr Result kTimeout = static_cast<Result>(0x09401BFE);
constexpr Result kInvalidHandle = static_cast<Result>(0xD8E007F7);

}  // namespace spine
