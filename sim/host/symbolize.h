// Names code at an address, for crash reports: from the host program's own symbols and line
// tables, or from those of a console executable.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

typedef struct Dwfl Dwfl;

namespace quill::sim {

// In the host program: "function (file:line)", "function", or "an unknown function" when the
// address has no symbol.
std::string describeCode(uintptr_t address);

// In an executable file (the console build): the same, or "" when the file or the address has
// no symbol.
class ExecutableSymbols {
 public:
  explicit ExecutableSymbols(const std::string& path);
  ~ExecutableSymbols();
  ExecutableSymbols(const ExecutableSymbols&) = delete;
  ExecutableSymbols& operator=(const ExecutableSymbols&) = delete;

  std::string describe(uintptr_t address) const;

 private:
  Dwfl* dwfl_ = nullptr;
  mutable std::mutex mutex_;
};

}  // namespace quill::sim
