// The thread priorities an application may use: its resource limit allows 0x18 (highest) to
// 0x3F (lowest).
#pragma once

#include <cstdint>

namespace quill::sim {

constexpr int32_t kHighestAppPriority = 0x18;
constexpr int32_t kLowestPriority = 0x3F;

}  // namespace quill::sim
