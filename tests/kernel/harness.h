// Drives the simulated kernel directly: runs a body as the main thread of a fresh kernel,
// and makes kernel calls with the console's register frame, as the runtime does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/kernel/kernel.h"

namespace quill::test {

struct KernelRun {
  sim::RunEnd end;
  std::vector<std::string> log;    // every kernel call, without times
  std::vector<std::string> debug;  // debug strings
};

struct KernelRunOptions {
  bool endOnBadAddress = true;
  uint32_t imageBytes = 0x00100000;
  // Set up before the run, e.g. to register services.
  std::function<void(sim::Kernel&)> setUp;
  FILE* trace = nullptr;
  bool realtime = false;
  std::optional<double> timeoutSeconds;
};

KernelRun runOnKernel(const std::function<void()>& body, KernelRunOptions options = {});

// One kernel call: registers r0.. in, the whole frame out.
sim::Registers svc(uint32_t number, std::initializer_list<uintptr_t> in);
sim::Registers svc(uint32_t number, const std::vector<uintptr_t>& in);

// Thin helpers over svc() for the calls the tests use most.
int32_t createEvent(uint32_t resetType, uint32_t& handle);
int32_t signalEvent(uint32_t handle);
int32_t clearEvent(uint32_t handle);
int32_t closeHandle(uint32_t handle);
int32_t waitOne(uint32_t handle, int64_t timeoutNs);
int32_t waitMany(const uint32_t* handles, int32_t count, bool all, int64_t timeoutNs,
                 int32_t& index);
int32_t createArbiter(uint32_t& handle);
int32_t arbitrate(uint32_t arbiter, int32_t* word, uint32_t type, int32_t value,
                  int64_t timeoutNs = -1);
uint64_t tick();
// Starts `body` on a new thread; returns the result, the handle in `handle`.
int32_t spawn(std::function<void()>* body, int32_t priority, int32_t core, uint32_t& handle);
void exitThread();
// The calling thread's command buffer, and sending it on a session.
uint32_t* commandBuffer();
int32_t sendRequest(uint32_t session);
int32_t connectToPort(const char* name, uint32_t& session);

constexpr int64_t kForever = -1;
constexpr uint32_t kOneShot = 0, kSticky = 1, kPulse = 2;
constexpr uint32_t kSignal = 0, kWaitIfLessThan = 1, kWaitIfLessThanTimeout = 3,
                   kDecrementAndWaitIfLessThanTimeout = 4;

}  // namespace quill::test
