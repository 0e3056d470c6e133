/*
 * Runs a test body as the main thread of a freshly built kernel and hands back how the run ended,
 * with its call log and debug strings. The body reaches main through the shared pointer gBody, so
 * only one run can be active at a time. Each kernel call made by the helpers goes through svc()
 * and call(), which fill a register frame, enter the kernel and copy the frame back out.
 */
#include "tests/kernel/harness.h"

#include "sim/host/host_image.h"
#include "sim/host/host_threads.h"
#include "source/system/host/edge.h"

namespace quill::test {

namespace {

// Points at the caller's function without owning it; runOnKernel returns only after the run has
// ended, so the function outlives its use.
const std::function<void()>* gBody = nullptr;

void mainEntry(void*) {
  (*gBody)();
}

// The argument is the caller's own std::function, not a copy, so it must stay alive until the
// thread is done with it.
void threadEntry(void* arg) {
  (*static_cast<std::function<void()>*>(arg))();
  exitThread();
}

}  // namespace

KernelRun runOnKernel(const std::function<void()>& body, KernelRunOptions options) {
  KernelRun run;
  sim::KernelConfig config;
  config.regions = {0x04000000, 0x02C00000, 0x01400000};
  config.imageBytes = options.imageBytes;
  config.endOnBadAddress = options.endOnBadAddress;
  config.kernelLog = &run.log;
  config.debugOutput = &run.debug;
  config.trace = options.trace;
  config.realtime = options.realtime;
  config.timeoutSeconds = options.timeoutSeconds;
  sim::Kernel kernel(config, std::make_unique<sim::HostThreadBackend>());
  sim::addHostImage(kernel.process().memory.guest());
  // Runs before the main thread exists, so services registered here are in place for its first
  // call.
  if (options.setUp) options.setUp(kernel);
  gBody = &body;
  // Tests rely on this priority: a thread spawned at 0x31 on core 0 runs only when main waits.
  kernel.createMainThread(reinterpret_cast<uintptr_t>(&mainEntry), 0, 0x30);
  kernel.start();
  run.end = kernel.waitForEnd();
  kernel.shutdown();
  return run;
}

namespace {
// Allocates nothing: a call that ends the thread never returns to free it.
sim::Registers call(uint32_t number, const uintptr_t* in, size_t count) {
  QuillSvcFrame frame{};
  // Values beyond the eighth are dropped, and registers that get no value stay 0.
  for (size_t i = 0; i < count && i < 8; ++i) frame.r[i] = in[i];
  __quill_host_svc(number, &frame);
  sim::Registers out;
  for (int k = 0; k < 8; ++k) out.r[k] = frame.r[k];
  return out;
}
}  // namespace

sim::Registers svc(uint32_t number, std::initializer_list<uintptr_t> in) {
  return call(number, in.begin(), in.size());
}

sim::Registers svc(uint32_t number, const std::vector<uintptr_t>& in) {
  return call(number, in.data(), in.size());
}

namespace {
// Splits a 64-bit time into halves that each fit a 32-bit register. kForever, which is -1, becomes
// 0xFFFFFFFF in both.
uintptr_t lo(int64_t v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v));
}
uintptr_t hi(int64_t v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
}
}  // namespace

int32_t createEvent(uint32_t resetType, uint32_t& handle) {
  auto r = svc(0x17, {0, resetType});
  handle = r.word(1);
  return r.sword(0);
}
int32_t signalEvent(uint32_t handle) {
  return svc(0x18, {handle}).sword(0);
}
int32_t clearEvent(uint32_t handle) {
  return svc(0x19, {handle}).sword(0);
}
int32_t closeHandle(uint32_t handle) {
  return svc(0x23, {handle}).sword(0);
}
int32_t waitOne(uint32_t handle, int64_t timeoutNs) {
  return svc(0x24, {handle, 0, lo(timeoutNs), hi(timeoutNs)}).sword(0);
}
int32_t waitMany(const uint32_t* handles, int32_t count, bool all, int64_t timeoutNs,
                 int32_t& index) {
  auto r = svc(0x25, {lo(timeoutNs), reinterpret_cast<uintptr_t>(handles),
                      static_cast<uint32_t>(count), all ? 1u : 0u, hi(timeoutNs)});
  index = r.sword(1);
  return r.sword(0);
}
int32_t createArbiter(uint32_t& handle) {
  auto r = svc(0x21, {});
  handle = r.word(1);
  return r.sword(0);
}
int32_t arbitrate(uint32_t arbiter, int32_t* word, uint32_t type, int32_t value,
                  int64_t timeoutNs) {
  return svc(0x22, {arbiter, reinterpret_cast<uintptr_t>(word), type, static_cast<uint32_t>(value),
                    lo(timeoutNs), hi(timeoutNs)})
      .sword(0);
}
uint64_t tick() {
  return svc(0x28, {}).pair(0, 1);
}
int32_t spawn(std::function<void()>* body, int32_t priority, int32_t core, uint32_t& handle) {
  auto r = svc(0x08, {static_cast<uint32_t>(priority), reinterpret_cast<uintptr_t>(&threadEntry),
                      reinterpret_cast<uintptr_t>(body), 0, static_cast<uint32_t>(core)});
  handle = r.word(1);
  return r.sword(0);
}
void exitThread() {
  svc(0x09, {});
}
uint32_t* commandBuffer() {
  // Each thread has its own buffer, so a request must be written and sent by the same thread.
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(__quill_host_tls()) + 0x80);
}
int32_t sendRequest(uint32_t session) {
  return svc(0x32, {session}).sword(0);
}
int32_t connectToPort(const char* name, uint32_t& session) {
  auto r = svc(0x2D, {0, reinterpret_cast<uintptr_t>(name)});
  session = r.word(1);
  return r.sword(0);
}

}  // namespace quill::test
