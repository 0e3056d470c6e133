/*
 * Runs a guest with the simulator's trace kept in memory and turns that text into a list of kernel
 * calls for tests to inspect. runTraced parses the trace line by line after the run has ended. A
 * mark is itself a kernel call carrying its string's address, and callsBetween finds it again by
 * that address, so the same pointer must be used for both.
 */
#include "tests/spine/spine_test.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace spine {

namespace {

// "T=<tick> th=<id> svc <Name> <in>... -> <out>... [<ResultName>]"
bool parseCall(const std::string& line, KernelCall& call) {
  std::istringstream words(line);
  std::string tick, thread, svc;
  if (!(words >> tick >> thread >> svc) || svc != "svc") return false;
  words >> call.name;
  std::vector<uint32_t>* into = &call.in;
  for (std::string word; words >> word;) {
    if (word == "->") {
      into = &call.out;
      continue;
    }
    char* end = nullptr;
    const auto value = static_cast<uint32_t>(std::strtoul(word.c_str(), &end, 16));
    // A word such as "[Name]" is not a whole hexadecimal number, so it ends the registers.
    if (*end != '\0') break;  // the decoded result, after the registers
    into->push_back(value);
  }
  return true;
}

bool isMark(const KernelCall& call, const char* mark) {
  return call.name == "OutputDebugString" && !call.in.empty() &&
         call.in[0] == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mark));
}

}  // namespace

TracedRun runTraced(quill::sim::RunOptions options, std::function<int(int, char**)> body,
                    quill::test::GuestHooks hooks) {
  char* text = nullptr;
  size_t size = 0;
  FILE* trace = open_memstream(&text, &size);
  TracedRun run;
  options.trace = trace;
  options.debugOutput = &run.debug;
  run.result = quill::test::runGuest(options, std::move(body), std::move(hooks));
  // Closing the stream brings `text` and `size` up to date, so it must come before they are read.
  std::fclose(trace);

  std::istringstream lines(std::string(text, size));
  std::free(text);
  for (std::string line; std::getline(lines, line);) {
    KernelCall call;
    if (parseCall(line, call)) run.calls.push_back(std::move(call));
  }
  return run;
}

void mark(const char* mark) {
  svcOutputDebugString(mark, static_cast<s32>(std::char_traits<char>::length(mark)));
}

std::vector<KernelCall> callsBetween(const std::vector<KernelCall>& calls, const char* from,
                                     const char* to) {
  std::vector<KernelCall> between;
  // The marks themselves are left out of the result. If `to` turns up before `from`, the result is
  // empty.
  bool inside = from == nullptr;
  for (const KernelCall& call : calls) {
    if (from != nullptr && isMark(call, from)) {
      inside = true;
    } else if (to != nullptr && isMark(call, to)) {
      break;
    } else if (inside) {
      between.push_back(call);
    }
  }
  return between;
}

std::vector<std::string> names(const std::vector<KernelCall>& calls) {
  std::vector<std::string> result;
  for (const KernelCall& call : calls) result.push_back(call.name);
  return result;
}

bool panicked(const quill::sim::RunResult& result) {
  return result.status == quill::sim::kBreak &&
         result.message.find("USERBREAK_PANIC") != std::string::npos;
}

void sleepFor(s64 ns) {
  // Nobody else has this event's handle, so the wait can end only by its time-out.
  Handle never = 0;
  svcCreateEvent(&never, RESET_ONESHOT);
  svcWaitSynchronization(never, ns);
  svcCloseHandle(never);
}

}  // namespace spine
