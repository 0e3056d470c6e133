/*
 * Runs a body as the main of a simulated app and reports what the kernel and services recorded of
 * it. runApp hands the kernel a log of its own and publishes it through gKernelLog, so
 * kernelCallsOf works only while a body runs. The request helpers instead ask the current kernel
 * for the service and read the requests kept there.
 */
#include "tests/ipc/ipc_guest.h"

#include <gtest/gtest.h>

#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "tests/support/guest.h"

namespace ipctest {

namespace {

// The kernel log of the running app; only its main thread reads it.
std::vector<std::string>* gKernelLog = nullptr;

// "th=1 svc ConnectToPort -> 00000000 ..." -> "ConnectToPort"
std::string callName(const std::string& line) {
  const std::string marker = " svc ";
  const size_t start = line.find(marker) + marker.size();
  return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

void runApp(quill::sim::RunOptions options, const std::function<void()>& body) {
  std::vector<std::string> log;
  options.kernelLog = &log;
  gKernelLog = &log;
  const quill::sim::RunResult result = quill::test::runGuest(options, [&](int, char**) {
    body();
    return 0;
  });
  gKernelLog = nullptr;
  EXPECT_EQ(result.status, quill::sim::kEnded) << result.message;
}

std::vector<std::string> kernelCallsOf(const std::function<void()>& action) {
  const size_t before = gKernelLog->size();
  action();
  std::vector<std::string> names;
  // Only entries appended since the action began are named, so calls made earlier by the body
  // don't show up.
  for (size_t i = before; i < gKernelLog->size(); i++) names.push_back(callName((*gKernelLog)[i]));
  return names;
}

const quill::sim::RequestLog& received(const std::string& service) {
  // This is a reference to the service's own log, so one taken early also shows requests that
  // arrive later.
  return quill::sim::HostThreadBackend::currentKernel()->findService(service)->received;
}

std::vector<uint32_t> lastRequestWords(const std::string& service) {
  const auto& requests = received(service);
  return requests.empty() ? std::vector<uint32_t>{} : requests.back().words;
}

uint32_t address(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace ipctest
