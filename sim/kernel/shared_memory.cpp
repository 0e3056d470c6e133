/*
 * Backs a shared block with one host memory object and a read-write view of it that lasts as long
 * as the block.
 */
#include "sim/kernel/shared_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include "sim/kernel/host_mapping.h"

namespace quill::sim {

KSharedMemory::KSharedMemory(std::string name, uint32_t size, uint32_t otherPerm)
    : KObject(kKind), name_(std::move(name)), size_(size), otherPerm_(otherPerm) {
  fd_ = host::createMemoryObject(name_.c_str(), size_);
  view_ = static_cast<uint8_t*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
}

KSharedMemory::~KSharedMemory() {
  // Unmapping removes only this view; mappings made elsewhere through the descriptor outlast both
  // calls.
  munmap(view_, size_);
  close(fd_);
}

}  // namespace quill::sim
