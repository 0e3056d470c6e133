// A watchpoint: the range of the process's memory it covers and the accesses that stop at it.
#pragma once

#include <compare>
#include <cstdint>

namespace quill::sim::arm {

// What a watchpoint catches, and what an access is: a write, a read, or either (gdb's Z2, Z3
// and Z4 packets, in that order).
enum class WatchKind : unsigned { Write = 1, Read = 2, Access = 3 };

// Whether a watchpoint of kind `watch` stops an access of kind `access`.
constexpr bool catches(WatchKind watch, WatchKind access) {
  return (static_cast<unsigned>(watch) & static_cast<unsigned>(access)) != 0;
}

struct Watch {
  uint32_t address;
  uint32_t length;
  WatchKind kind;
  auto operator<=>(const Watch&) const = default;
};

}  // namespace quill::sim::arm
