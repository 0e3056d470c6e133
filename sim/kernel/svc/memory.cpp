// svcControlMemory and svcGetSystemInfo: the process's heaps and the region accounting.
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

namespace {
// The low byte of the operation word picks the action and higher bits are flags: 0x10003 masked
// with 0xFF gives 3, an allocation, and its 0x10000 bit asks for the linear heap.
constexpr uint32_t kMemOpFree = 1;
constexpr uint32_t kMemOpAlloc = 3;
constexpr uint32_t kMemOpMask = 0xFF;
constexpr uint32_t kMemOpLinear = 0x10000;
constexpr uint32_t kInfoMemoryUsed = 0;
}  // namespace

SvcOutcome Kernel::svcControlMemory(Call& c) {
  const uint32_t op = c.regs.word(0), addr0 = c.regs.word(1), size = c.regs.word(3);
  const uint32_t perm = c.regs.word(4);
  ProcessMemory& memory = process_->memory;
  switch (op & kMemOpMask) {
    case kMemOpFree:
      return fail(c, memory.free(addr0, size));
    case kMemOpAlloc: {
      uint32_t out = 0;
      const rc::Result res = memory.allocate(addr0, size, perm, (op & kMemOpLinear) != 0, out);
      // On failure r1 keeps what it held, so no address is reported for memory that was not
      // allocated.
      if (res == rc::kSuccess) c.regs.set(1, out);
      return fail(c, res);
    }
    default:
      return fail(c, rc::kInvalidCombination);
  }
}

SvcOutcome Kernel::svcGetSystemInfo(Call& c) {
  const uint32_t type = c.regs.word(1);
  const int32_t param = c.regs.sword(2);
  // The parameter must be 0 to 3; rejecting negatives first keeps the unsigned cast below from
  // turning -1 into a huge index.
  if (type != kInfoMemoryUsed || param < 0 || param > 3) return fail(c, rc::kInvalidEnumValue);
  const uint64_t used = process_->memory.used(static_cast<uint32_t>(param));
  c.regs.set(1, static_cast<uint32_t>(used));
  c.regs.set(2, static_cast<uint32_t>(used >> 32));
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
