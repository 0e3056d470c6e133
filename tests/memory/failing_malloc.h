// A seam for "the general heap cannot supply a record". Test binaries that use it link with
// -Wl,--wrap=malloc, so every malloc call in the runtime's objects passes through here and
// the test can make one of them fail.
#pragma once

namespace quill::test {

// While alive, the malloc call after `skip` successful ones returns null, once.
class MallocFailure {
 public:
  explicit MallocFailure(int skip);
  ~MallocFailure();
  MallocFailure(const MallocFailure&) = delete;
  MallocFailure& operator=(const MallocFailure&) = delete;

  // True once the failing call has happened.
  bool happened() const;
};

}  // namespace quill::test
