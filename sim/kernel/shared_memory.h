// A shared memory block: one host memory object that a service writes through its own view
// and the process maps into its mappable range with svcMapMemoryBlock. A read-only mapping is
// a read-only host mapping, so a stray write by the process faults as on the console. The
// process's mappings belong to the process's memory, which gives them back when it goes, so
// a block a service keeps longer never touches the process's address space.
#pragma once

#include <cstdint>
#include <string>

#include "sim/kernel/object.h"

namespace quill::sim {

class KSharedMemory final : public KObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::SharedMemory;

  // `otherPerm` is what a process mapping the block may ask for (kPermRead, kPermWrite).
  KSharedMemory(std::string name, uint32_t size, uint32_t otherPerm);
  ~KSharedMemory() override;

  const std::string& name() const { return name_; }
  uint32_t size() const { return size_; }
  uint32_t otherPerm() const { return otherPerm_; }
  int fd() const { return fd_; }
  // The service's view of the block.
  uint8_t* data() const { return view_; }

 private:
  std::string name_;
  uint32_t size_;
  uint32_t otherPerm_;
  int fd_;
  uint8_t* view_;
};

}  // namespace quill::sim
