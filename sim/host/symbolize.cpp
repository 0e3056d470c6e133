#include "sim/host/symbolize.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace quill::sim {

namespace {

// The host program's own modules, read once from its memory map: a crash is reported once per
// run, and reading the map again would only repeat the work.
Dwfl* sessionFor() {
  static Dwfl* dwfl = [] {
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo,
                                             nullptr, &debuginfoPath};
    Dwfl* d = dwfl_begin(&callbacks);
    if (d == nullptr) return d;
    if (dwfl_linux_proc_report(d, getpid()) != 0 || dwfl_report_end(d, nullptr, nullptr) != 0) {
      dwfl_end(d);
      return static_cast<Dwfl*>(nullptr);
    }
    return d;
  }();
  return dwfl;
}

// "function (file:line)", "function", or "" for an address without a symbol.
std::string describeIn(Dwfl* dwfl, uintptr_t address) {
  Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, address) : nullptr;
  const char* name = module ? dwfl_module_addrname(module, address) : nullptr;
  if (name == nullptr) return "";
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = status == 0 && demangled ? demangled : name;
  std::free(demangled);
  // The compiler's part of a function kept apart for its rarely taken paths.
  if (text.ends_with(".cold")) text.resize(text.size() - 5);
  if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
    int lineNo = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
      std::string path = file;
      text += " (" + path.substr(path.find_last_of('/') + 1) + ":" + std::to_string(lineNo) + ")";
    }
  }
  return text;
}

}  // namespace

std::string describeCode(uintptr_t address) {
  static std::mutex mutex;
  std::lock_guard lk(mutex);
  const std::string text = describeIn(sessionFor(), address);
  return text.empty() ? "an unknown function" : text;
}

ExecutableSymbols::ExecutableSymbols(const std::string& path) {
  static char* debuginfoPath = nullptr;
  static const Dwfl_Callbacks callbacks = {dwfl_build_id_find_elf, dwfl_standard_find_debuginfo,
                                           dwfl_offline_section_address, &debuginfoPath};
  dwfl_ = dwfl_begin(&callbacks);
  if (dwfl_ == nullptr) return;
  if (dwfl_report_offline(dwfl_, "", path.c_str(), -1) == nullptr ||
      dwfl_report_end(dwfl_, nullptr, nullptr) != 0) {
    dwfl_end(dwfl_);
    dwfl_ = nullptr;
  }
}

ExecutableSymbols::~ExecutableSymbols() {
  if (dwfl_) dwfl_end(dwfl_);
}

std::string ExecutableSymbols::describe(uintptr_t address) const {
  std::lock_guard lk(mutex_);
  return describeIn(dwfl_, address);
}

}  // namespace quill::sim
