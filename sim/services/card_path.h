// The SD card's paths: from the words a client sends to a directory descriptor beneath the
// card's host folder. This is the boundary between what the process names and what the host
// opens; its rules are written once, in card_path.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/services/result_codes.h"

namespace quill::sim {

// Why a request about the card is refused: the result the client gets, and for the trace,
// the reason. An empty one (success) tests false.
struct Refusal {
  rc::Result result = rc::kSuccess;
  std::string why;
  explicit operator bool() const { return result != rc::kSuccess; }
};

// A host descriptor that closes itself.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  ~HostFd();
  HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The path types a client may name a file or directory with.
constexpr uint32_t kPathAscii = 3;
constexpr uint32_t kPathUtf16 = 4;
// The longest path, without its terminating zero, and the longest name, in UTF-16 units (or
// ASCII bytes): a directory entry holds a name of 0x106 units with its terminating zero.
constexpr size_t kMaxPathUnits = 0x105;
constexpr size_t kMaxNameUnits = 255;

struct CardPath {
  std::string text;                // the path as sent, in UTF-8, for the trace
  std::vector<std::string> names;  // from the root down; empty for the root itself
  Refusal refusal;                 // set when the path breaks a rule: `names` is then empty
};

// The path `bytes` (its static buffer, terminating zero included) sent as `type`.
CardPath decodeCardPath(uint32_t type, std::span<const uint8_t> bytes);

// Whether `name`, a host name, is one the card can hold (UTF-8 of at most kMaxNameUnits UTF-16
// units, with no character a card name cannot hold), and if so its UTF-16 units.
bool cardName(std::string_view name, std::u16string& units);

// Appends the character `c` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t c);

// The directory holding the last of `names`, opened beneath the directory `root` one name at a
// time. `names` must not be empty.
Refusal openParent(int root, const std::vector<std::string>& names, HostFd& parent);

// A refusal for the host's `error` (an errno value) about `what`, which the card names by its
// path: the card's view of the host's not-found, exists, not-a-directory, ...
Refusal hostRefusal(int error, const std::string& what);

}  // namespace quill::sim
