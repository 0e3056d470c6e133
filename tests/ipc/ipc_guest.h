// Runs IPC client code in a fresh simulated process and looks at what the simulated kernel
// and services saw of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/loader/run.h"
#include "sim/services/service.h"

namespace ipctest {

// The console's results the tests expect from the simulated platform.
constexpr int32_t kInvalidHandle = static_cast<int32_t>(0xD8E007F7);
constexpr int32_t kUnknownCommand = static_cast<int32_t>(0xD900182F);
constexpr int32_t kServiceNotFound = static_cast<int32_t>(0xD88007FA);
constexpr int32_t kInvalidNameSize = static_cast<int32_t>(0xD9006405);
constexpr int32_t kFsNotFound = static_cast<int32_t>(0xC8804478);

// A value no kernel or service writes: an output still holding it was left alone.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

// Runs `body` as the app's main, with every kernel call recorded, and expects the process to
// end normally.
void runApp(quill::sim::RunOptions options, const std::function<void()>& body);

// Inside the app: the names of the kernel calls `action` made ("ConnectToPort", ...).
std::vector<std::string> kernelCallsOf(const std::function<void()>& action);

// Inside the app: every request the named service has received so far.
const quill::sim::RequestLog& received(const std::string& service);

// Inside the app: the last request the named service received, as the client wrote it.
std::vector<uint32_t> lastRequestWords(const std::string& service);

// The 32-bit word that carries `p` in a request.
uint32_t address(const void* p);

}  // namespace ipctest
