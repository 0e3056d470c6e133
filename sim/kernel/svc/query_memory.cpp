// svcQueryMemory: what lies at an address of the process. The answer is the largest run of
// neighbouring regions with the same permissions and state around the address, or the free
// gap that holds it:
//
//   state            regions
//   3  static        VRAM, configuration memory, shared page, local storage, loader page
//   4  code          anything executable
//   5  private       the heap, the image's data, thread stacks
//   6  shared        shared memory blocks
//   7  continuous    the linear heap
//   0  free          no region
#include <algorithm>
#include <iterator>
#include <string_view>

#include "sim/kernel/kernel_call.h"

namespace quill::sim {

namespace {

enum MemState : uint32_t {
  kFree = 0,
  kStatic = 3,
  kCode = 4,
  kPrivate = 5,
  kShared = 6,
  kContinuous = 7,
};

constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

uint32_t stateOf(const Region& region) {
  const std::string_view name = region.name;
  if (region.perm & kPermExecute) return kCode;
  if (name.starts_with("linear heap")) return kContinuous;
  if (name.starts_with("shared memory")) return kShared;
  if (name.starts_with("heap") || name.starts_with("image") || name.ends_with("stack"))
    return kPrivate;
  return kStatic;
}

bool alike(const Region& a, const Region& b) {
  return a.end() == b.base && a.perm == b.perm && stateOf(a) == stateOf(b);
}

}  // namespace

SvcOutcome Kernel::svcQueryMemory(Call& c) {
  const uintptr_t addr = c.regs.word(2) & ~uintptr_t{addr::kPageSize - 1};
  const auto& regions = process_->memory.guest().regions();
  uint64_t base = 0, end = kAddressSpaceEnd;
  uint32_t perm = 0, state = kFree;
  auto next = regions.upper_bound(addr);
  if (next != regions.begin() && std::prev(next)->second.end() > addr) {
    auto first = std::prev(next), last = first;
    while (first != regions.begin() && alike(std::prev(first)->second, first->second)) --first;
    while (std::next(last) != regions.end() && alike(last->second, std::next(last)->second)) ++last;
    base = first->second.base;
    end = last->second.end();
    perm = first->second.perm;
    state = stateOf(first->second);
  } else {
    if (next != regions.begin()) base = std::prev(next)->second.end();
    if (next != regions.end()) end = std::min<uint64_t>(next->second.base, kAddressSpaceEnd);
  }
  c.regs.set(1, base);
  c.regs.set(2, end - base);
  c.regs.set(3, perm);
  c.regs.set(4, state);
  c.regs.set(5, 0);  // page flags: nothing is locked or changed
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
