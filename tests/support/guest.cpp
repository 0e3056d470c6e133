#include "tests/support/guest.h"

#include <mutex>
#include <utility>

#include "source/system/host/edge.h"

namespace quill::test {

namespace {

// One guest at a time: runs in a test binary follow each other.
std::mutex gRunLock;
std::function<int(int, char**)> gBody;
GuestHooks gHooks;

}  // namespace

RunWrapper gRunWrapper;
void (*gGuestSetUp)();

HostMemory::HostMemory() : saved_(__quill_host_in_process) {
  __quill_host_in_process = 0;
}

HostMemory::~HostMemory() {
  __quill_host_in_process = saved_;
}

AppMemory::AppMemory() : saved_(__quill_host_in_process) {
  __quill_host_in_process = 1;
}

AppMemory::~AppMemory() {
  __quill_host_in_process = saved_;
}

sim::RunResult runGuest(const sim::RunOptions& options, std::function<int(int, char**)> body,
                        GuestHooks hooks) {
  std::lock_guard lk(gRunLock);
  gBody = std::move(body);
  gHooks = std::move(hooks);
  sim::RunResult result = gRunWrapper ? gRunWrapper([&] { return sim::runProcess(options); })
                                      : sim::runProcess(options);
  gBody = nullptr;
  gHooks = {};
  return result;
}

}  // namespace quill::test

// The app's main and service hooks of every test binary: whatever the running test installed.
extern "C" int __quillrt_app_main(int argc, char** argv) {
  if (quill::test::gGuestSetUp) {
    quill::test::HostMemory host;
    quill::test::gGuestSetUp();
  }
  return quill::test::gBody ? quill::test::gBody(argc, argv) : 0;
}

extern "C" void __appInit(void) {
  if (quill::test::gHooks.appInit) quill::test::gHooks.appInit();
}

extern "C" void __appExit(void) {
  if (quill::test::gHooks.appExit) quill::test::gHooks.appExit();
}
