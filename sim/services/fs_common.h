// What the file-system services share: 64-bit values in two words, and refusals that name
// the file or directory they are about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/services/card_path.h"
#include "sim/services/service.h"

namespace quill::sim {

// The 64-bit value in words i and i + 1, low word first.
inline uint64_t wordPair(const std::vector<uint32_t>& words, size_t i) {
  return words[i] | uint64_t{words[i + 1]} << 32;
}

inline std::vector<uint32_t> asWordPair(uint64_t value) {
  return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

inline IpcReply refused(const Refusal& refusal, std::string subject) {
  IpcReply reply = IpcReply::error(refusal.result, refusal.why);
  reply.subject = std::move(subject);
  return reply;
}

}  // namespace quill::sim
