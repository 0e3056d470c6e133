// The largest single allocation (operator new) the calling host thread made while a probe was
// open: shows that a kernel call sized its buffers by what it checked, not by what it was told.
// The kernel tests' binary replaces the global operator new for this; nothing else changes.
#pragma once

#include <cstddef>

namespace quill::test {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  size_t largest() const;
};

}  // namespace quill::test
