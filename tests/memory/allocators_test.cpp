// The linear, VRAM and mappable modules through their public functions, each test inside a
// simulated process, so the linear range is the linear heap that start-up reserved. Module
// state lives as long as the test binary, so every test gives back what it takes and checks
// at its end that the whole range is one free piece again; each test therefore holds in any
// order, alone or after the others.
#include <3ds/allocator/linear.h>
#include <3ds/allocator/mappable.h>
#include <3ds/allocator/vram.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "source/allocator/addr_map.h"
#include "source/internal.h"
#include "tests/support/guest.h"

namespace {

struct Module {
  const char* name;
  void* (*alloc)(size_t);
  void* (*memAlign)(size_t, size_t);  // null where the module has no alignment argument
  void (*free)(void*);
  AddrRange (*range)();  // read inside the process
  u32 granule;           // what the plain alloc rounds to
};

const Module kLinear{"Linear",
                     linearAlloc,
                     linearMemAlign,
                     linearFree,
                     [] {
                       return AddrRange{__vexo_linear_heap, __vexo_linear_heap_size};
                     },
                     0x80};
const Module kVram{
    "Vram", vramAlloc, vramMemAlign, vramFree, [] { return AddrRange{0x1F000000, 0x00600000}; },
    0x80};
const Module kMappable{"Mappable",
                       mappableAlloc,
                       nullptr,
                       mappableFree,
                       [] { return AddrRange{0x10000000, 0x04000000}; },
                       0x1000};

// Test names show the module's name only.
void PrintTo(const Module& m, std::ostream* os) {
  *os << m.name;
}

// What a test body gets: the module and its range, with addresses as offsets into it.
struct InRange {
  const Module& m;
  AddrRange range;
  void* at(uintptr_t offset) const { return reinterpret_cast<void*>(range.base + offset); }
};

// Runs `body` as the app of a fresh simulated process, then checks that the module's range
// is one free piece again.
void inProcess(const Module& m, const std::function<void(const InRange&)>& body) {
  auto result = quill::test::runGuest({}, [&](int, char**) {
    const InRange r{m, m.range()};
    [&] {
      ASSERT_NE(r.range.size, 0u) << "no range to allocate from";
      body(r);
      void* whole = m.alloc(r.range.size);
      EXPECT_EQ(whole, r.at(0)) << "the range is not one free piece again";
      m.free(whole);
    }();
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
}

class Allocator : public testing::TestWithParam<Module> {};

TEST_P(Allocator, SizeZeroGetsNull) {
  inProcess(GetParam(), [](const InRange& r) { EXPECT_EQ(r.m.alloc(0), nullptr); });
}

TEST_P(Allocator, TheFirstPieceStartsTheRangeAndTheRangeIsTheLimit) {
  inProcess(GetParam(), [](const InRange& r) {
    for (size_t size : {size_t{1}, size_t{r.m.granule}, size_t{0x12345}}) {
      void* p = r.m.alloc(size);
      EXPECT_EQ(p, r.at(0)) << size;
      r.m.free(p);
    }
    EXPECT_EQ(r.m.alloc(size_t{r.range.size} + 1), nullptr);
  });
}

TEST_P(Allocator, AFullRangeRefusesFurtherRequestsUntilAFree) {
  inProcess(GetParam(), [](const InRange& r) {
    void* whole = r.m.alloc(r.range.size);
    ASSERT_EQ(whole, r.at(0));
    EXPECT_EQ(r.m.alloc(1), nullptr);
    r.m.free(whole);
    void* p = r.m.alloc(1);
    EXPECT_EQ(p, r.at(0));
    r.m.free(p);
  });
}

TEST_P(Allocator, AFreedPieceIsHandedOutAgain) {
  inProcess(GetParam(), [](const InRange& r) {
    void* a = r.m.alloc(0x1234);
    void* b = r.m.alloc(0x1234);
    r.m.free(a);
    EXPECT_EQ(r.m.alloc(0x1234), a);
    r.m.free(a);
    r.m.free(b);
  });
}

TEST_P(Allocator, FreedNeighboursMergeIntoOneFreePiece) {
  inProcess(GetParam(), [](const InRange& r) {
    const u32 g = r.m.granule;
    void* a = r.m.alloc(g);
    void* b = r.m.alloc(g);
    void* c = r.m.alloc(g);
    r.m.free(b);
    r.m.free(a);  // merges with b's space after it
    void* both = r.m.alloc(2 * g);
    EXPECT_EQ(both, a);
    r.m.free(both);
    r.m.free(c);
  });
}

TEST_P(Allocator, FreesOfOtherAddressesChangeNothing) {
  inProcess(GetParam(), [](const InRange& r) {
    const u32 g = r.m.granule;
    void* a = r.m.alloc(2 * g);
    void* b = r.m.alloc(g);
    r.m.free(b);
    r.m.free(nullptr);
    r.m.free(static_cast<u8*>(a) + g);  // inside a piece
    r.m.free(b);                        // a second time
    // Had a's second half been freed, it would come back here.
    void* next = r.m.alloc(g);
    EXPECT_EQ(next, r.at(2 * g));
    r.m.free(next);
    r.m.free(a);
  });
}

INSTANTIATE_TEST_SUITE_P(Modules, Allocator, testing::Values(kLinear, kVram, kMappable),
                         [](const auto& info) { return info.param.name; });

// Requests in order and where each must land, as offsets from the range's base.
constexpr size_t kPlain = ~size_t{0};  // the module's plain alloc, no alignment argument
constexpr intptr_t kNull = -1;
struct Step {
  size_t size;
  size_t alignment;
  intptr_t offset;
};

struct Sequence {
  const char* name;
  Module module;
  std::vector<Step> steps;
};

void PrintTo(const Sequence& s, std::ostream* os) {
  *os << s.name;
}

class AllocatorSequence : public testing::TestWithParam<Sequence> {};

TEST_P(AllocatorSequence, PiecesLandWhereExpected) {
  const Sequence& s = GetParam();
  inProcess(s.module, [&](const InRange& r) {
    std::vector<void*> taken;
    for (size_t i = 0; i < s.steps.size(); ++i) {
      const Step& step = s.steps[i];
      void* p =
          step.alignment == kPlain ? r.m.alloc(step.size) : r.m.memAlign(step.size, step.alignment);
      EXPECT_EQ(p, step.offset == kNull ? nullptr : r.at(step.offset)) << "step " << i;
      if (p) taken.push_back(p);
    }
    for (void* p : taken) r.m.free(p);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AllocatorSequence,
    testing::Values(
        // Each piece takes whole pages, however small the request.
        Sequence{"MappablePages",
                 kMappable,
                 {{0x1000, kPlain, 0},
                  {0x1000, kPlain, 0x1000},
                  {0x98, kPlain, 0x2000},
                  {1, kPlain, 0x3000}}},
        Sequence{"LinearAllocTakes0x80", kLinear, {{100, kPlain, 0}, {100, kPlain, 0x80}}},
        // Alignments below 16 act as 16, so a 1-byte request takes 16 bytes; 0x30 is no
        // power of two.
        Sequence{"LinearSmallAlignmentsAct16",
                 kLinear,
                 {{1, 8, 0},
                  {1, 0, 0x10},
                  {1, 1, 0x20},
                  {1, 16, 0x30},
                  {0x80, 0x30, kNull},
                  {1, 0x100, 0x100}}},
        Sequence{"VramRoundingAndLimit",
                 kVram,
                 {{0x12345, kPlain, 0},
                  {0x600000, kPlain, kNull},
                  {1, kPlain, 0x12380},
                  {0x10, 0x10000, 0x20000},
                  {0x10, 0x30, kNull}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
