/*
 * Range-checks and stores touch and circle pad positions, and maps button names to key bits. A
 * refused position leaves the last accepted one in place. Lookup and listing share one constant
 * table.
 */
#include "sim/hw/input.h"

#include <cstdlib>

namespace quill::sim {

namespace {

// The ZL, ZR and CSTICK_ bits together equal kExtraPadKeys, so the two must change together.
constexpr ButtonName kButtons[] = {
    {"A", 1u << 0},
    {"B", 1u << 1},
    {"SELECT", 1u << 2},
    {"START", 1u << 3},
    {"DRIGHT", 1u << 4},
    {"DLEFT", 1u << 5},
    {"DUP", 1u << 6},
    {"DDOWN", 1u << 7},
    {"R", 1u << 8},
    {"L", 1u << 9},
    {"X", 1u << 10},
    {"Y", 1u << 11},
    {"ZL", 1u << 14},
    {"ZR", 1u << 15},
    {"CSTICK_RIGHT", 1u << 24},
    {"CSTICK_LEFT", 1u << 25},
    {"CSTICK_UP", 1u << 26},
    {"CSTICK_DOWN", 1u << 27},
    {"CPAD_RIGHT", 1u << 28},
    {"CPAD_LEFT", 1u << 29},
    {"CPAD_UP", 1u << 30},
    {"CPAD_DOWN", 1u << 31},
};

}  // namespace

bool InputDevice::touch(TouchPoint point) {
  if (point.x >= kTouchWidth || point.y >= kTouchHeight) return false;
  touch_ = point;
  return true;
}

bool InputDevice::moveCircle(CirclePosition at) {
  // The values widen to int first, so -32768 is refused too. Each axis is checked alone: (156,
  // 156) passes.
  if (std::abs(at.dx) > kCircleReach || std::abs(at.dy) > kCircleReach) return false;
  circle_ = at;
  return true;
}

std::span<const ButtonName> buttonNames() {
  return kButtons;
}

std::optional<uint32_t> buttonNamed(std::string_view name) {
  for (const auto& [button, bit] : kButtons) {
    // The match is exact, so "a" finds nothing.
    if (button == name) return bit;
  }
  return std::nullopt;
}

}  // namespace quill::sim
