/*
 * Counts wrapped malloc calls down to the armed one, fails it and disarms itself before returning
 * null, so later calls reach the real heap; the destructor disarms a countdown that never ran out.
 */
#include "failing_malloc.h"

#include <cstddef>

extern "C" void* __real_malloc(size_t size);

namespace {
int gCallsBeforeFailure = -1;  // -1: no failure armed
bool gFailed = false;
}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  if (gCallsBeforeFailure == 0) {
    gCallsBeforeFailure = -1;
    gFailed = true;
    return nullptr;
  }
  if (gCallsBeforeFailure > 0) --gCallsBeforeFailure;
  return __real_malloc(size);
}

namespace quill::test {

MallocFailure::MallocFailure(int skip) {
  gCallsBeforeFailure = skip;
  gFailed = false;
}

MallocFailure::~MallocFailure() {
  gCallsBeforeFailure = -1;
}

bool MallocFailure::happened() const {
  return gFailed;
}

}  // namespace quill::test
