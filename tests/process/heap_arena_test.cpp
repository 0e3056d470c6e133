// The application heap's arena on its own, over a buffer: reuse, merging and the break, the
// limit, alignment, growing and shrinking in place, refused frees, and a long random run
// checked after every step.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <random>

#include "tests/process/heap_invariants.h"

namespace {

alignas(64) unsigned char gBuffer[1 << 20];

class Arena : public testing::Test {
 protected:
  void SetUp() override { arena.Init(gBuffer, gBuffer + sizeof gBuffer); }
  void TearDown() override { EXPECT_EQ(heapcheck::check(arena), ""); }

  static uintptr_t at(const void* p) { return reinterpret_cast<uintptr_t>(p); }

  HeapArena arena;
};

TEST_F(Arena, AFreedChunkOfTheSameSizeIsReused) {
  void* a = arena.Allocate(100);
  void* guard = arena.Allocate(100);
  ASSERT_TRUE(arena.Free(a));
  EXPECT_EQ(arena.Allocate(100), a);
  EXPECT_NE(guard, nullptr);
}

TEST_F(Arena, FreeNeighboursMergeAndTheBreakMovesBack) {
  void* a = arena.Allocate(100);
  void* b = arena.Allocate(200);
  void* c = arena.Allocate(300);
  ASSERT_TRUE(arena.Free(c));  // next to the break: the break takes it back
  EXPECT_EQ(arena.Top(), at(c) - HeapArena::kHeader);
  ASSERT_TRUE(arena.Free(a));
  EXPECT_EQ(heapcheck::check(arena), "");
  ASSERT_TRUE(arena.Free(b));  // joins a below and the break above
  EXPECT_EQ(arena.Top(), arena.Base());
}

TEST_F(Arena, ARequestBeyondWhatIsLeftFailsAndOnlyThen) {
  HeapArena small;
  small.Init(gBuffer, gBuffer + 4096);
  EXPECT_EQ(small.Allocate(4096), nullptr);
  void* all = small.Allocate(4096 - HeapArena::kHeader);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(small.Allocate(1), nullptr);
  ASSERT_TRUE(small.Free(all));
  EXPECT_NE(small.Allocate(1), nullptr);
  EXPECT_EQ(small.Allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(heapcheck::check(small), "");
}

TEST_F(Arena, AlignedPiecesLeaveTheirLeadFree) {
  for (size_t alignment = 32; alignment <= 8192; alignment *= 2) {
    void* p = arena.AllocateAligned(alignment, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(at(p) % alignment, 0u) << alignment;
    ASSERT_EQ(heapcheck::check(arena), "") << alignment;
  }
}

TEST_F(Arena, ReallocationGrowsInPlaceWhenItCanAndKeepsTheBytes) {
  bool bad = false;
  // At the break: the break moves.
  auto* a = static_cast<char*>(arena.Allocate(32));
  memcpy(a, "0123456789abcdef0123456789abcdef", 32);
  EXPECT_EQ(arena.Reallocate(a, 500, &bad), a);
  // Into a free neighbour.
  auto* b = static_cast<char*>(arena.Allocate(64));
  void* c = arena.Allocate(400);
  void* d = arena.Allocate(16);
  ASSERT_TRUE(arena.Free(c));
  EXPECT_EQ(arena.Reallocate(b, 300, &bad), b);
  // Blocked on both sides: it moves, with its bytes.
  auto* moved = static_cast<char*>(arena.Reallocate(a, 5000, &bad));
  EXPECT_NE(moved, a);
  EXPECT_EQ(memcmp(moved, "0123456789abcdef0123456789abcdef", 32), 0);
  // Shrinking stays where it is and gives the tail back.
  EXPECT_EQ(arena.Reallocate(moved, 10, &bad), moved);
  EXPECT_EQ(arena.UsableSize(moved), 16u);
  EXPECT_FALSE(bad);
  EXPECT_NE(d, nullptr);
}

TEST_F(Arena, PointersThatAreNoLivePieceAreRefused) {
  auto* p = static_cast<unsigned char*>(arena.Allocate(64));
  arena.Allocate(64);
  bool bad = false;
  EXPECT_FALSE(arena.Free(p + 8));                          // not a piece's start
  EXPECT_FALSE(arena.Free(gBuffer + sizeof gBuffer - 16));  // above the break
  EXPECT_FALSE(arena.Free(&bad));                           // outside the arena
  ASSERT_TRUE(arena.Free(p));
  EXPECT_FALSE(arena.Free(p));  // twice
  EXPECT_EQ(arena.Reallocate(p, 10, &bad), nullptr);
  EXPECT_TRUE(bad);
  EXPECT_EQ(arena.UsableSize(p), 0u);
}

TEST_F(Arena, RandomWorkKeepsEveryInvariantAndEveryByte) {
  std::mt19937 rng(20261215);
  std::map<unsigned char*, std::pair<size_t, unsigned char>> live;
  auto fill = [](unsigned char* p, size_t n, unsigned char v) { memset(p, v, n); };
  auto intact = [](const unsigned char* p, size_t n, unsigned char v) {
    for (size_t i = 0; i < n; ++i)
      if (p[i] != v) return false;
    return true;
  };
  for (int step = 0; step < 8000; ++step) {
    const unsigned op = rng() % 8;
    const size_t size = rng() % 4 == 0 ? rng() % 20000 : rng() % 200;
    const unsigned char v = static_cast<unsigned char>(step);
    if (op < 4 || live.empty()) {
      const size_t alignment = op == 3 ? size_t{32} << (rng() % 6) : 0;
      auto* p = static_cast<unsigned char*>(alignment ? arena.AllocateAligned(alignment, size)
                                                      : arena.Allocate(size));
      heapcheck::Census census;
      ASSERT_EQ(heapcheck::check(arena, &census), "") << "step " << step;
      if (!p) {
        // An aligned request asks for room to move up to its alignment and leave a chunk below.
        const size_t needed =
            heapcheck::chunkSizeFor(size) + (alignment ? alignment + HeapArena::kMinChunk : 0);
        EXPECT_GT(needed, census.largestFree) << "step " << step;
        continue;
      }
      if (alignment) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      }
      fill(p, size, v);
      live[p] = {size, v};
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      auto [p, piece] = *it;
      ASSERT_TRUE(intact(p, piece.first, piece.second)) << "step " << step;
      live.erase(it);
      if (op < 6) {
        ASSERT_TRUE(arena.Free(p));
      } else {
        bool bad = false;
        auto* q = static_cast<unsigned char*>(arena.Reallocate(p, size, &bad));
        ASSERT_FALSE(bad);
        if (!q) {
          live[p] = piece;  // left as it was
        } else {
          ASSERT_TRUE(intact(q, std::min(size, piece.first), piece.second)) << "step " << step;
          fill(q, size, v);
          live[q] = {size, v};
        }
      }
      heapcheck::Census census;
      ASSERT_EQ(heapcheck::check(arena, &census), "") << "step " << step;
      ASSERT_EQ(census.inUse, live.size()) << "step " << step;
    }
  }
}

}  // namespace
