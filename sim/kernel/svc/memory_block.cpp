// svcMapMemoryBlock and svcUnmapMemoryBlock: shared memory in the mappable range.
#include "sim/kernel/address_map.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

namespace {
constexpr uint32_t kPermDontCare = 0x10000000;
}  // namespace

SvcOutcome Kernel::svcMapMemoryBlock(Call& c) {
  auto block = lookupAs<KSharedMemory>(c.self, c.regs.word(0));
  const uint32_t addr = c.regs.word(1), perm = c.regs.word(2);
  if (!block) return fail(c, rc::kInvalidHandle);
  if (addr % addr::kPageSize != 0) return fail(c, rc::kMisalignedAddress);
  // Mappings cover whole pages, so the size is rounded up: with 4 KiB pages, 0x1001 becomes
  // 0x2000.
  const uint32_t size = (block->size() + addr::kPageSize - 1) & ~(addr::kPageSize - 1);
  // Compares the size with the room left above the address, because addr + size could wrap in 32
  // bits. The two tests before it keep that subtraction from going below zero.
  if (addr < addr::kMappableBase || addr >= addr::kMappableEnd || size > addr::kMappableEnd - addr)
    return fail(c, rc::kInvalidAddress);
  // "Don't care" takes everything the block allows. Otherwise the request must be a non-empty mix
  // of read and write within otherPerm.
  const uint32_t want = perm == kPermDontCare ? block->otherPerm() : perm;
  if (want == 0 || (want & ~uint32_t{kPermRead | kPermWrite}) != 0 ||
      (want & ~block->otherPerm()) != 0)
    return fail(c, rc::kInvalidCombination);
  for (const auto& [at, other] : process_->sharedMappings) {
    const uint32_t otherSize = (other->size() + addr::kPageSize - 1) & ~(addr::kPageSize - 1);
    // Both ranges exclude their end, so blocks that only touch are accepted: 0x1000-0x2000 and
    // 0x2000-0x3000 do not overlap.
    if (at < addr + size && addr < at + otherSize) return fail(c, rc::kInvalidAddressState);
  }
  process_->memory.guest().mapShared(block->fd(), 0, addr, size, want,
                                     "shared memory " + block->name());
  // This entry shares ownership, so the block survives the closing of its handles while it is
  // mapped.
  process_->sharedMappings[addr] = block;
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcUnmapMemoryBlock(Call& c) {
  auto block = lookupAs<KSharedMemory>(c.self, c.regs.word(0));
  const uint32_t addr = c.regs.word(1);
  if (!block) return fail(c, rc::kInvalidHandle);
  auto it = process_->sharedMappings.find(addr);
  // Only the exact start address of a mapping of this same block will do.
  if (it == process_->sharedMappings.end() || it->second != block)
    return fail(c, rc::kInvalidAddressState);
  const uint32_t size = (block->size() + addr::kPageSize - 1) & ~(addr::kPageSize - 1);
  process_->memory.guest().unmap(addr, size);
  process_->sharedMappings.erase(it);
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
