// The register frame of a kernel call: inputs in r0..r7, outputs back in the same registers. The
// host runtime, the ARM runner's machine and the kernel all speak it.
#pragma once

#include <cstdint>

namespace quill::sim {

struct Registers {
  uintptr_t r[8];

  uint32_t word(int i) const { return static_cast<uint32_t>(r[i]); }
  int32_t sword(int i) const { return static_cast<int32_t>(r[i]); }
  uint64_t pair(int lo, int hi) const {
    return static_cast<uint64_t>(word(lo)) | (static_cast<uint64_t>(word(hi)) << 32);
  }
  void set(int i, uint64_t v) { r[i] = static_cast<uintptr_t>(v); }
  void setResult(int32_t res) { r[0] = static_cast<uint32_t>(res); }
};

// What the calling thread does after a kernel call.
enum class SvcOutcome {
  Continue,    // go on with the outputs in the frame
  ExitThread,  // the thread has ended (it exited, or the run is over): never resume it
};

}  // namespace quill::sim
