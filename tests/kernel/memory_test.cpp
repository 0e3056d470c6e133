// svcControlMemory, svcGetSystemInfo and configuration memory agree with each other.
#include <gtest/gtest.h>

#include "sim/kernel/address_map.h"
#include "sim/kernel/result_codes.h"
#include "tests/kernel/harness.h"

namespace quill::test {
namespace {

namespace rc = sim::rc;
// Checks the kernel's memory calls against each other: what an allocation returns, whether its
// address is usable memory, and how the usage count of a region moves with it. Each test body runs
// inside runOnKernel, where small wrappers load the registers for svc and read the result from
// word 0. Allocations change what later checks see, so the order of steps within a body matters.
constexpr uint32_t kFree = 1, kAlloc = 3, kAllocLinear = 0x10003, kRW = 3;

struct Alloc {
  int32_t result;
  uint32_t addr;
};
Alloc controlMemory(uint32_t op, uint32_t addr0, uint32_t size, uint32_t perm = kRW) {
  auto r = svc(0x01, {op, addr0, 0, size, perm});
  return {r.sword(0), r.word(1)};
}
uint64_t usedInRegion(uint32_t region) {
  return svc(0x2A, {0, 0, region}).pair(1, 2);
}
// Reads the word straight through a pointer, so the page must be mapped at this address, as it is
// inside a runOnKernel body.
uint32_t configWord(uint32_t offset) {
  return *reinterpret_cast<const uint32_t*>(uintptr_t{0x1FF80000 + offset});
}

TEST(ControlMemory, HeapAndLinearHeapAreRealMemoryCountedInTheApplicationRegion) {
  runOnKernel([] {
    EXPECT_EQ(configWord(0x40), 0x04000000u);
    const uint64_t before = usedInRegion(1);
    EXPECT_EQ(before, 0x00100000u) << "the image is counted";

    const Alloc heap = controlMemory(kAlloc, 0x08000000, 0x10000);
    ASSERT_EQ(heap.result, 0);
    EXPECT_EQ(heap.addr, 0x08000000u);
    auto* bytes = reinterpret_cast<volatile uint8_t*>(uintptr_t{heap.addr});
    EXPECT_EQ(bytes[0xFFFF], 0);
    bytes[0xFFFF] = 7;

    // Address 0 leaves the choice to the kernel. The count then rises by both allocations, 0x10000
    // + 0x20000 = 0x30000.
    const Alloc linear = controlMemory(kAllocLinear, 0, 0x20000);
    ASSERT_EQ(linear.result, 0);
    EXPECT_EQ(linear.addr, 0x14000000u) << "the kernel picks the first free linear address";
    EXPECT_EQ(usedInRegion(1), before + 0x30000);
    EXPECT_EQ(usedInRegion(0), usedInRegion(1) + usedInRegion(2) + usedInRegion(3));

    EXPECT_EQ(controlMemory(kFree, linear.addr, 0x20000, 0).result, 0);
    EXPECT_EQ(controlMemory(kFree, heap.addr, 0x10000, 0).result, 0);
    EXPECT_EQ(usedInRegion(1), before);
    EXPECT_EQ(controlMemory(kFree, heap.addr, 0x10000, 0).result, rc::kInvalidAddressState);
  });
}

TEST(ControlMemory, RefusesWhatTheConsoleRefuses) {
  runOnKernel([] {
    // Refused calls allocate nothing, so the rows can share 0x08000000 and the allocation after
    // the loop still finds it free. One row starts inside the heap range, but 0x0FFFF000 + 0x2000
    // ends at 0x10001000.
    struct Case {
      const char* what;
      uint32_t op, addr, size, perm;
      int32_t result;
    } cases[] = {
        {"size not in pages", kAlloc, 0x08000000, 0x1234, kRW, rc::kMisalignedSize},
        {"size 0", kAlloc, 0x08000000, 0, kRW, rc::kMisalignedSize},
        {"address not in pages", kAlloc, 0x08000800, 0x1000, kRW, rc::kMisalignedAddress},
        {"heap outside its range", kAlloc, 0x04000000, 0x1000, kRW, rc::kInvalidAddress},
        {"heap running past its range", kAlloc, 0x0FFFF000, 0x2000, kRW, rc::kInvalidAddress},
        {"more than the region holds", kAlloc, 0x08000000, 0x04000000, kRW, rc::kOutOfMemory},
        {"execute permission", kAlloc, 0x08000000, 0x1000, 7, rc::kInvalidCombination},
        {"unknown operation", 0x2, 0x08000000, 0x1000, kRW, rc::kInvalidCombination},
        {"free of memory never allocated", kFree, 0x09000000, 0x1000, 0, rc::kInvalidAddressState},
    };
    for (const Case& c : cases)
      EXPECT_EQ(controlMemory(c.op, c.addr, c.size, c.perm).result, c.result) << c.what;
    // Covers 0x08000000 to 0x08001FFF; the next request starts at 0x08001000 and so shares one
    // page with it.
    ASSERT_EQ(controlMemory(kAlloc, 0x08000000, 0x2000).result, 0);
    EXPECT_EQ(controlMemory(kAlloc, 0x08001000, 0x2000).result, rc::kInvalidAddressState)
        << "overlap";
  });
}

// 0x234 bytes are less than a page, so this also shows that the image size is counted without
// rounding.
TEST(ControlMemory, UsageIncludesWhatTheLoaderSays) {
  runOnKernel([] { EXPECT_EQ(usedInRegion(1), 10u * 1024 * 1024 + 0x234); },
              {.imageBytes = 10 * 1024 * 1024 + 0x234});
}

}  // namespace
}  // namespace quill::test
