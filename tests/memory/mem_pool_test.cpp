// The pool on hand-built block lists: where Allocate puts a chunk and what it leaves, how
// Deallocate merges, which chunks Deallocate refuses, and what happens when the general heap
// cannot supply a block record.
#include <3ds/allocator/mem_pool.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/memory/failing_malloc.h"
#include "tests/memory/invariants.h"

namespace {

using quill::test::MallocFailure;

// An address and a length, compared field by field, so that one vector comparison checks a whole
// block list, its order included.
struct Span {
  uintptr_t base;
  u32 size;
  bool operator==(const Span&) const = default;
};

// Failed comparisons print in hex, matching how the cases below are written.
std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << std::hex << "{0x" << s.base << ", 0x" << s.size << "}";
}

using Blocks = std::vector<Span>;

// The addresses are bare numbers with no memory behind them, so these tests work only as long as
// the pool leaves the bytes of its blocks and chunks alone.
u8* at(uintptr_t address) {
  return reinterpret_cast<u8*>(address);
}

// Owns a pool built from a list of spans and gives its blocks back as spans, so a test can state
// the layout before and after a call as plain data. The lists are written in ascending address
// order, which the index check also expects.
class Pool {
 public:
  explicit Pool(const Blocks& blocks) {
    // Each record comes from malloc here, so a test must build its Pool before arming a
    // MallocFailure; the other way round, the set-up would use up the one failure.
    for (const Span& s : blocks) pool.AddBlock(MemBlock::Create(at(s.base), s.size));
  }
  ~Pool() {
    while (pool.first) pool.DelBlock(pool.first);
    // This has to follow the removal of the blocks, since a removed block's record may be kept as
    // a spare and would otherwise be left on the heap.
    pool.ReleaseSpareRecords();
  }

  // Takes a snapshot by following the next links only; whether the index agrees with that list is
  // left to checkIndex.
  Blocks blocks() const {
    Blocks out;
    for (const MemBlock* b = pool.first; b; b = b->next)
      out.push_back({reinterpret_cast<uintptr_t>(b->base), b->size});
    return out;
  }

  MemPool pool;
};

struct AllocateCase {
  const char* name;
  Blocks before;
  u32 size;
  // The exponent of the alignment: 7 asks for a multiple of 0x80. The cases accept 1 and 31 and
  // expect 0 and 32 to be refused.
  int align;
  bool succeeds;
  Span chunk;    // when it succeeds
  Blocks after;  // when it succeeds; a failure leaves `before`
};

// Test names show the case's name only.
void PrintTo(const AllocateCase& c, std::ostream* os) {
  *os << c.name;
}

class MemPoolAllocate : public testing::TestWithParam<AllocateCase> {};

// Runs one allocation on a fresh pool. A refused request must leave the blocks exactly as they
// were, so failure is compared against the starting list rather than merely against the return
// value.
TEST_P(MemPoolAllocate, PlacesTheChunkAndShrinksTheBlocks) {
  const AllocateCase& c = GetParam();
  Pool p(c.before);
  MemChunk chunk{};
  ASSERT_EQ(p.pool.Allocate(chunk, c.size, c.align), c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ((Span{reinterpret_cast<uintptr_t>(chunk.addr), chunk.size}), c.chunk);
    EXPECT_EQ(p.blocks(), c.after);
  } else {
    EXPECT_EQ(p.blocks(), c.before);
  }
  // Ready must be true exactly while a block is left: it turns false after the exact fit that
  // takes the only block, and is false for the pool that starts empty.
  EXPECT_EQ(p.pool.Ready(), !p.blocks().empty());
  // The list can look right while the index still records an old largest size for a block that
  // shrank or went away, so the index is checked separately.
  EXPECT_EQ(quill::test::checkIndex(p.pool), "");
}

// With align 7, a block at 0x1010 of 0xFF0 bytes first yields an aligned address at 0x1080,
// leaving 0x70 bytes in front; a 0x100 chunk ends at 0x1180 and the tail keeps 0xE80 bytes up to
// 0x2000. A size of 0x101 rounds up to 0x180. Rounding 0xFFFFFF81 would give 0x100000000, which
// does not fit in 32 bits, so that request must fail instead of wrapping to zero. In the align 31
// case the block ends exactly at 0x100000000, so its end does not fit in 32 bits either.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemPoolAllocate,
    testing::Values(
        AllocateCase{"AlignedBaseGivesTheFront",
                     {{0x1000, 0x1000}},
                     0x100,
                     7,
                     true,
                     {0x1000, 0x100},
                     {{0x1100, 0xF00}}},
        AllocateCase{"BegWasteStaysAndTheTailFollows",
                     {{0x1010, 0xFF0}},
                     0x100,
                     7,
                     true,
                     {0x1080, 0x100},
                     {{0x1010, 0x70}, {0x1180, 0xE80}}},
        AllocateCase{"SizeRoundsUpToTheAlignment",
                     {{0x1000, 0x1000}},
                     0x101,
                     7,
                     true,
                     {0x1000, 0x180},
                     {{0x1180, 0xE80}}},
        AllocateCase{
            "ExactFitRemovesTheOnlyBlock", {{0x1000, 0x100}}, 0x100, 7, true, {0x1000, 0x100}, {}},
        AllocateCase{"ExactFitAfterBegWasteLeavesTheWaste",
                     {{0x1010, 0xF0}},
                     0x80,
                     7,
                     true,
                     {0x1080, 0x80},
                     {{0x1010, 0x70}}},
        AllocateCase{"FirstFitSkipsASmallerBlock",
                     {{0x1000, 0x80}, {0x2000, 0x1000}},
                     0x100,
                     7,
                     true,
                     {0x2000, 0x100},
                     {{0x1000, 0x80}, {0x2100, 0xF00}}},
        AllocateCase{"SkipsABlockShorterThanItsBegWaste",
                     {{0x1010, 0x20}, {0x2000, 0x100}},
                     0x80,
                     7,
                     true,
                     {0x2000, 0x80},
                     {{0x1010, 0x20}, {0x2080, 0x80}}},
        AllocateCase{"SkipsABlockTooShortAfterItsBegWaste",
                     {{0x1010, 0xF0}, {0x2000, 0x100}},
                     0x100,
                     7,
                     true,
                     {0x2000, 0x100},
                     {{0x1010, 0xF0}}},
        // Every block but the last is large enough before alignment and too small after it, so
        // the search goes on from block to block, up and down the index.
        AllocateCase{"SkipsEveryBlockTooShortAfterItsBegWaste",
                     {{0x1010, 0xF0},
                      {0x2010, 0xF0},
                      {0x3010, 0xF0},
                      {0x4010, 0xF0},
                      {0x5010, 0xF0},
                      {0x6010, 0xF0},
                      {0x7010, 0xF0},
                      {0x8000, 0x100}},
                     0x100,
                     7,
                     true,
                     {0x8000, 0x100},
                     {{0x1010, 0xF0},
                      {0x2010, 0xF0},
                      {0x3010, 0xF0},
                      {0x4010, 0xF0},
                      {0x5010, 0xF0},
                      {0x6010, 0xF0},
                      {0x7010, 0xF0}}},
        AllocateCase{"LargestAlignmentRoundsToHalfTheAddressSpace",
                     {{0x7FFFF000, 0x80001000}},
                     0x1000,
                     31,
                     true,
                     {0x80000000, 0x80000000},
                     {{0x7FFFF000, 0x1000}}},
        AllocateCase{"SmallestAlignment",
                     {{0x1001, 0xFF}},
                     1,
                     1,
                     true,
                     {0x1002, 2},
                     {{0x1001, 1}, {0x1004, 0xFC}}},
        AllocateCase{"AlignmentZeroFails", {{0x1000, 0x1000}}, 0x10, 0, false},
        AllocateCase{"Alignment32Fails", {{0x1000, 0x1000}}, 0x10, 32, false},
        AllocateCase{"SizeZeroFails", {{0x1010, 0x1000}}, 0, 7, false},
        AllocateCase{"RoundingOverflowFails", {{0x1000, 0x1000}}, 0xFFFFFF81, 7, false},
        AllocateCase{"NoBlockFits", {{0x1000, 0x100}, {0x2000, 0x100}}, 0x180, 4, false},
        AllocateCase{"EmptyPoolFails", {}, 0x10, 4, false}),
    [](const auto& info) { return info.param.name; });

// A refused chunk is written as a case whose after list equals its before list.
struct DeallocateCase {
  const char* name;
  Blocks before;
  Span chunk;
  Blocks after;
};

void PrintTo(const DeallocateCase& c, std::ostream* os) {
  *os << c.name;
}

class MemPoolDeallocate : public testing::TestWithParam<DeallocateCase> {};

// The test takes no result from Deallocate, so the block list is the only evidence of whether a
// chunk was merged, inserted or refused.
TEST_P(MemPoolDeallocate, MergesOrInsertsInAddressOrder) {
  const DeallocateCase& c = GetParam();
  Pool p(c.before);
  p.pool.Deallocate(MemChunk{at(c.chunk.base), c.chunk.size});
  EXPECT_EQ(p.blocks(), c.after);
  EXPECT_EQ(quill::test::checkIndex(p.pool), "");
}

// The gap from 0x1100 to 0x1200 is 0x100 bytes, so a chunk placed in it can touch both blocks,
// either one or neither, depending on its base and size.
const Blocks kTwoBlocks{{0x1000, 0x100}, {0x1200, 0x100}};

// A chunk touches a neighbour when one's end equals the other's base: 0x1180 + 0x80 is 0x1200, so
// the second block moves down to 0x1180 and grows to 0x180. Filling the whole gap joins three
// pieces into one of 0x300.
INSTANTIATE_TEST_SUITE_P(
    Merges, MemPoolDeallocate,
    testing::Values(DeallocateCase{"TouchingBothNeighboursMakesOneBlock",
                                   kTwoBlocks,
                                   {0x1100, 0x100},
                                   {{0x1000, 0x300}}},
                    DeallocateCase{"TouchingOnlyTheNextExtendsItDownwards",
                                   kTwoBlocks,
                                   {0x1180, 0x80},
                                   {{0x1000, 0x100}, {0x1180, 0x180}}},
                    DeallocateCase{"TouchingOnlyThePreviousExtendsIt",
                                   kTwoBlocks,
                                   {0x1100, 0x80},
                                   {{0x1000, 0x180}, {0x1200, 0x100}}},
                    DeallocateCase{"TouchingNeitherGoesBetween",
                                   kTwoBlocks,
                                   {0x1140, 0x80},
                                   {{0x1000, 0x100}, {0x1140, 0x80}, {0x1200, 0x100}}},
                    DeallocateCase{"BelowEveryBlockBecomesFirst",
                                   kTwoBlocks,
                                   {0x800, 0x100},
                                   {{0x800, 0x100}, {0x1000, 0x100}, {0x1200, 0x100}}},
                    DeallocateCase{"AboveEveryBlockBecomesLast",
                                   kTwoBlocks,
                                   {0x2000, 0x100},
                                   {{0x1000, 0x100}, {0x1200, 0x100}, {0x2000, 0x100}}},
                    DeallocateCase{"IntoAnEmptyPool", {}, {0x1000, 0x100}, {{0x1000, 0x100}}}),
    [](const auto& info) { return info.param.name; });

// Chunks that cannot have been handed out: each would break the list's order or its
// accounting, so the pool stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Refuses, MemPoolDeallocate,
    testing::Values(
        DeallocateCase{"AFreeBlockFreedAgain", kTwoBlocks, {0x1000, 0x100}, kTwoBlocks},
        DeallocateCase{"StartingInsideFreeSpace", kTwoBlocks, {0x1080, 0x100}, kTwoBlocks},
        DeallocateCase{"EndingInsideFreeSpace", kTwoBlocks, {0xF80, 0x100}, kTwoBlocks},
        DeallocateCase{"CoveringAWholeBlock", kTwoBlocks, {0xF00, 0x300}, kTwoBlocks},
        DeallocateCase{
            "TouchingOneBlockAndOverlappingTheNext", kTwoBlocks, {0x1100, 0x180}, kTwoBlocks},
        DeallocateCase{"Empty", kTwoBlocks, {0x1100, 0}, kTwoBlocks},
        DeallocateCase{"WrappingPastTheTopOfTheAddressSpace",
                       kTwoBlocks,
                       {UINTPTR_MAX - 0xFF, 0x200},
                       kTwoBlocks}),
    [](const auto& info) { return info.param.name; });

TEST(MemPoolRecords, CreateReturnsNullWhenTheHeapHasNone) {
  MallocFailure failure(0);
  EXPECT_EQ(MemBlock::Create(at(0x1000), 0x100), nullptr);
  // Shows that the null came from the refused malloc and not from Create turning down its
  // arguments.
  EXPECT_TRUE(failure.happened());
}

// The 0x70 bytes before 0x1080 stay in the existing block, so a tail at 0x1180 would need a second
// record. With none to be had, the chunk runs on to the block's end: 0x2000 - 0x1080 is 0xF80
// bytes instead of 0x100. The allocation still succeeds, and the chunk's size field reports the
// larger amount.
TEST(MemPoolRecords, WithoutARecordForTheTailTheChunkTakesIt) {
  Pool p({{0x1010, 0xFF0}});
  MallocFailure failure(0);
  MemChunk chunk{};
  ASSERT_TRUE(p.pool.Allocate(chunk, 0x100, 7));
  EXPECT_TRUE(failure.happened());
  EXPECT_EQ((Span{reinterpret_cast<uintptr_t>(chunk.addr), chunk.size}), (Span{0x1080, 0xF80}));
  EXPECT_EQ(p.blocks(), (Blocks{{0x1010, 0x70}}));
}

// The chunk spans 0x1140 to 0x11C0 and touches neither neighbour, so no existing record can
// describe it. Its 0x80 bytes are lost to the pool while the list stays intact; checkAddrMap takes
// such bytes as lostBytes.
TEST(MemPoolRecords, WithoutARecordAChunkNeedingItsOwnBlockIsDropped) {
  Pool p(kTwoBlocks);
  MallocFailure failure(0);
  p.pool.Deallocate(MemChunk{at(0x1140), 0x80});
  EXPECT_TRUE(failure.happened());
  EXPECT_EQ(p.blocks(), kTwoBlocks);
}

TEST(MemPoolRecords, MergingNeedsNoRecord) {
  Pool p(kTwoBlocks);
  MallocFailure failure(0);
  p.pool.Deallocate(MemChunk{at(0x1100), 0x100});
  // The failure is still armed at this point, which proves that joining the chunk to both
  // neighbours never called malloc.
  EXPECT_FALSE(failure.happened());
  EXPECT_EQ(p.blocks(), (Blocks{{0x1000, 0x300}}));
}

// A record the pool let go of serves its next block, so the heap is not asked; without
// spares the heap is asked again, and its refusal is seen.
TEST(MemPoolRecords, ARemovedBlocksRecordServesTheNextBlock) {
  // Merging the gap turns two blocks into one and leaves a single spare record. The chunk at
  // 0x1400 lies clear of the block ending at 0x1300 and uses up that spare; the chunk at 0x1600
  // lies clear of 0x1480, finds no spare and meets the armed failure, so it is missing from the
  // final list.
  Pool p(kTwoBlocks);
  p.pool.Deallocate(MemChunk{at(0x1100), 0x100});  // merges, removing a block
  MallocFailure failure(0);
  p.pool.Deallocate(MemChunk{at(0x1400), 0x80});
  EXPECT_FALSE(failure.happened());
  p.pool.Deallocate(MemChunk{at(0x1600), 0x80});
  EXPECT_TRUE(failure.happened());
  EXPECT_EQ(p.blocks(), (Blocks{{0x1000, 0x300}, {0x1400, 0x80}}));
  EXPECT_EQ(quill::test::checkIndex(p.pool), "");
}

}  // namespace
