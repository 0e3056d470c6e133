// gtest in guest code. A failure reported by a guest thread would be kept by gtest in memory
// that thread allocates, which is the process's and gone after the run; so while a guest runs,
// failures are taken over, copied into host memory, printed at once (a later fault in the test
// must not lose them), and reported to gtest again, with their place, once the run is over.
// gtest also keeps per-thread records (the reporter, the SCOPED_TRACE stack) that it creates on
// a thread's first use and deletes when the host thread ends, after the run: the guest's main
// thread gets them created with host memory before the body runs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "tests/support/guest.h"

namespace quill::test {

namespace {

class GuestFailures : public testing::ScopedFakeTestPartResultReporter {
 public:
  GuestFailures() : ScopedFakeTestPartResultReporter(INTERCEPT_ALL_THREADS, nullptr) {}

  void ReportTestPartResult(const testing::TestPartResult& result) override {
    HostMemory host;
    std::lock_guard lk(mutex_);
    const char* file = result.file_name() ? result.file_name() : "";
    std::fprintf(stderr, "%s:%d: failure in guest code\n%s\n", file, result.line_number(),
                 result.message());
    kept_.emplace_back(result.type(), file, result.line_number(), result.message());
  }

  std::vector<testing::TestPartResult> take() { return std::move(kept_); }

 private:
  std::mutex mutex_;
  std::vector<testing::TestPartResult> kept_;
};

sim::RunResult keepingFailures(const std::function<sim::RunResult()>& run) {
  std::vector<testing::TestPartResult> failures;
  sim::RunResult result;
  {
    GuestFailures intercept;
    result = run();
    failures = intercept.take();
  }
  for (const auto& f : failures) {
    testing::internal::AssertHelper(f.type(), f.file_name(), f.line_number(), f.message()) =
        testing::Message();
  }
  return result;
}

void createThreadRecords() {
  testing::ScopedFakeTestPartResultReporter reporter(
      testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, nullptr);
  SCOPED_TRACE("");
}

[[maybe_unused]] const bool kInstalled =
    (gRunWrapper = keepingFailures, gGuestSetUp = createThreadRecords, true);

}  // namespace

}  // namespace quill::test
