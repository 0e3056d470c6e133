// A watchpoint: the range of the process's memory it covers and the accesses that stop at it.
#pragma once

#include <compare>
#include <cstdint>

namespace quill::sim::arm {

struct Watch {
  uint32_t address;
  uint32_t length;
  unsigned kind;  // 1 write, 2 read, 3 either
  auto operator<=>(const Watch&) const = default;
};

}  // namespace quill::sim::arm
