// The allocator shape shared by the linear, VRAM and mappable modules, on a pool and map of
// the test's own, so that each test starts unset: argument checks, lazy set-up, the full
// pool, frees of addresses that are not live pieces, missing records, and a long random run
// with both oracles after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

#include "tests/memory/failing_malloc.h"
#include "tests/memory/invariants.h"

namespace {

using quill::test::checkAddrMap;
using quill::test::firstFit;
using quill::test::MallocFailure;

constexpr AddrRange kRange{0x14000000, 0x00100000};

void* at(uintptr_t address) {
  return reinterpret_cast<void*>(address);
}

uintptr_t addressOf(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

class AddrMap : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(checkAddrMap(pool, map, kRange, lost), "");
    quill::test::releaseRecords(pool, map);
  }

  void* memAlign(size_t size, size_t alignment) {
    return addrMapMemAlign(pool, map, kRange, size, alignment);
  }
  void free(void* mem) { addrMapFree(pool, map, mem); }
  bool setUp() const { return map.comparator != nullptr; }

  // The free blocks as (base, size) pairs, to see that a step changed nothing.
  std::vector<std::pair<uintptr_t, u32>> blocks() const {
    std::vector<std::pair<uintptr_t, u32>> out;
    for (const MemBlock* b = pool.first; b; b = b->next)
      out.emplace_back(addressOf(b->base), b->size);
    return out;
  }

  // The chunk the map records for the piece at `mem`.
  MemChunk recorded(void* mem) const {
    addrMapNode key{};
    key.chunk.addr = static_cast<u8*>(mem);
    rbtree_node_t* node = rbtree_find(&map, &key.node);
    return node ? reinterpret_cast<addrMapNode*>(node)->chunk : MemChunk{};
  }

  MemPool pool;
  rbtree_t map{};
  unsigned long long lost = 0;  // bytes dropped by frees that could not get a block record
};

TEST(AddrMapAlignment, IsRaisedTo16AndMustBeAPowerOfTwo) {
  struct Case {
    size_t alignment;
    int log2;
  };
  std::vector<Case> cases{{0, 4},        {1, 4},     {3, 4},    {8, 4},       {16, 4},
                          {17, -1},      {0x30, -1}, {0x80, 7}, {0x1000, 12}, {size_t{1} << 31, 31},
                          {SIZE_MAX, -1}};
  if constexpr (sizeof(size_t) > 4) cases.push_back({size_t{1} << (sizeof(size_t) * 4), -1});
  for (const Case& c : cases) EXPECT_EQ(addrMapAlignLog2(c.alignment), c.log2) << c.alignment;
}

// Requests that get null before anything is set up, so a later good request still finds
// the module unset and reads its range then.
TEST_F(AddrMap, RefusedArgumentsSetNothingUp) {
  struct Case {
    const char* what;
    size_t size;
    size_t alignment;
  };
  std::vector<Case> cases{{"alignment not a power of two", 0x80, 0x30}, {"size 0", 0, 0x80}};
  if constexpr (sizeof(size_t) > 4)
    cases.push_back({"size beyond 32 bits", (size_t{1} << 32) + 0x80, 0x80});
  for (const Case& c : cases) {
    EXPECT_EQ(memAlign(c.size, c.alignment), nullptr) << c.what;
    EXPECT_FALSE(setUp()) << c.what;
    EXPECT_FALSE(pool.Ready()) << c.what;
  }
}

TEST_F(AddrMap, FirstRequestPutsTheWholeRangeInThePool) {
  void* p = memAlign(0x100, 0x80);
  EXPECT_EQ(p, at(kRange.base));
  EXPECT_TRUE(setUp());
  EXPECT_EQ(blocks(), (decltype(blocks()){{kRange.base + 0x100, kRange.size - 0x100}}));
  free(p);
  EXPECT_EQ(blocks(), (decltype(blocks()){{kRange.base, kRange.size}}));
}

TEST_F(AddrMap, AnEmptyRangeIsNeverSetUp) {
  EXPECT_EQ(addrMapMemAlign(pool, map, AddrRange{kRange.base, 0}, 0x80, 0x80), nullptr);
  EXPECT_FALSE(setUp());
}

// A pool with every byte handed out holds no block, as an unset one does; it must not take
// the range a second time, nor lose its map.
TEST_F(AddrMap, AFullPoolIsNotSetUpAgain) {
  void* whole = memAlign(kRange.size, 0x80);
  ASSERT_EQ(whole, at(kRange.base));
  EXPECT_FALSE(pool.Ready());
  EXPECT_EQ(memAlign(0x80, 0x80), nullptr);
  EXPECT_EQ(map.size, 1u);
  EXPECT_EQ(checkAddrMap(pool, map, kRange), "");
  free(whole);
  EXPECT_EQ(memAlign(0x80, 0x80), whole);
}

TEST_F(AddrMap, FreeIgnoresAddressesThatAreNotLivePieceStarts) {
  free(nullptr);
  free(at(kRange.base));
  EXPECT_FALSE(setUp()) << "a free before any request";

  void* a = memAlign(0x100, 0x80);
  void* b = memAlign(0x100, 0x80);
  void* c = memAlign(0x100, 0x80);
  free(b);
  const auto before = blocks();
  struct Case {
    const char* what;
    void* mem;
  };
  std::vector<Case> cases{{"null", nullptr},
                          {"below the range", at(kRange.base - 0x80)},
                          {"the range's end", at(kRange.base + kRange.size)},
                          {"inside a piece", at(addressOf(a) + 0x80)},
                          {"one past a piece's start", at(addressOf(c) + 1)},
                          {"a piece already freed", b}};
  if constexpr (sizeof(void*) > 4)
    cases.push_back(
        {"a host pointer whose low half is a piece", at((uintptr_t{1} << 32) | addressOf(a))});
  for (const Case& x : cases) {
    free(x.mem);
    EXPECT_EQ(map.size, 2u) << x.what;
    EXPECT_EQ(blocks(), before) << x.what;
  }
}

TEST_F(AddrMap, NoRecordForTheFirstBlockLeavesTheModuleUnset) {
  {
    MallocFailure failure(0);
    EXPECT_EQ(memAlign(0x80, 0x80), nullptr);
    EXPECT_TRUE(failure.happened());
  }
  EXPECT_FALSE(setUp());
  EXPECT_EQ(memAlign(0x80, 0x80), at(kRange.base));
}

TEST_F(AddrMap, NoRecordForTheMapNodeGivesThePieceBack) {
  void* first = memAlign(0x10, 0x10);
  const auto before = blocks();
  // Taken from an aligned block start: the node's record is the only one needed.
  {
    MallocFailure failure(0);
    EXPECT_EQ(memAlign(0x80, 0x10), nullptr);
    EXPECT_TRUE(failure.happened());
    EXPECT_EQ(blocks(), before);
  }
  // Split off after some waste: the tail's block record comes first, the node's second.
  {
    MallocFailure failure(1);
    EXPECT_EQ(memAlign(0x80, 0x80), nullptr);
    EXPECT_TRUE(failure.happened());
    EXPECT_EQ(blocks(), before);
  }
  EXPECT_EQ(map.size, 1u);
  free(first);
}

TEST_F(AddrMap, NoRecordForTheTailMakesThePieceTakeIt) {
  void* first = memAlign(0x10, 0x10);
  void* p;
  {
    MallocFailure failure(0);
    p = memAlign(0x80, 0x80);
    EXPECT_TRUE(failure.happened());
  }
  ASSERT_EQ(p, at(kRange.base + 0x80));
  EXPECT_EQ(recorded(p).size, kRange.size - 0x80);
  free(p);
  free(first);
  EXPECT_EQ(blocks(), (decltype(blocks()){{kRange.base, kRange.size}}));
}

TEST_F(AddrMap, AFreedPiecesRecordServesTheNextRequest) {
  void* first = memAlign(0x80, 0x80);
  free(memAlign(0x80, 0x80));
  MallocFailure failure(0);
  void* p = memAlign(0x80, 0x80);
  EXPECT_FALSE(failure.happened());
  EXPECT_EQ(p, at(addressOf(first) + 0x80));
  EXPECT_EQ(map.size, 2u);
  free(p);
  free(first);
}

// Requests of mixed sizes and alignments, frees of live pieces in random order, frees of
// addresses that are not live pieces, and now and then a record the heap cannot supply; the
// tree and pool oracles run after every step, and each piece must land where first fit
// puts it. Phases that mostly allocate alternate with phases that mostly free, so the pool
// runs from empty to full and fragmented and back.
TEST_F(AddrMap, RandomOperationsKeepBothInvariants) {
  constexpr int kOperations = 100000;
  constexpr size_t kAlignments[] = {0,     1,      8,       16,       0x30,           0x80,
                                    0x100, 0x1000, 0x10000, 0x100000, size_t{1} << 31};
  std::mt19937 rng(0x3D5);
  std::vector<void*> live;
  std::vector<void*> freed;

  auto pickSize = [&]() -> size_t {
    const unsigned r = rng() % 100;
    if (r < 2) return 0;
    if (r < 4) return kRange.size + 1 + rng() % 0x1000;
    if (r < 60) return 1 + rng() % 0x100;
    if (r < 90) return 1 + rng() % 0x1000;
    return 1 + rng() % 0x10000;
  };

  for (int op = 0; op < kOperations; ++op) {
    const bool filling = (op / 5000) % 2 == 0;
    const unsigned kind = rng() % 100;
    std::optional<MallocFailure> failure;
    auto failed = [&] { return failure && failure->happened(); };
    if (kind < (filling ? 60u : 30u)) {
      if (rng() % 50 == 0) failure.emplace(static_cast<int>(rng() % 2));
      const size_t size = pickSize();
      const size_t alignment = kAlignments[rng() % std::size(kAlignments)];
      const int align = addrMapAlignLog2(alignment);
      const uintptr_t expected = align < 0 ? 0 : firstFit(pool, map, kRange, size, align);
      void* p = memAlign(size, alignment);
      // Without a record for its map node a piece is given back, so null is right then.
      if (p || !failed()) {
        ASSERT_EQ(addressOf(p), expected) << "op " << op;
      }
      if (p) {
        const uint64_t alignBytes = uint64_t{1} << align;
        const uint64_t rounded = (size + alignBytes - 1) / alignBytes * alignBytes;
        // Without a record for the tail, the piece takes the tail.
        ASSERT_TRUE(recorded(p).size == rounded || failed()) << "op " << op;
        live.push_back(p);
      }
    } else if (kind < 92) {
      if (live.empty()) continue;
      if (rng() % 1000 == 0) failure.emplace(0);
      const size_t i = rng() % live.size();
      void* p = live[i];
      const u32 size = recorded(p).size;
      free(p);
      // A free asks for a record only when the piece touches no free block, and then
      // the piece is lost without one.
      if (failed()) lost += size;
      live[i] = live.back();
      live.pop_back();
      freed.push_back(p);
    } else {
      void* bogus = nullptr;
      if (!live.empty() && rng() % 2) {
        void* p = live[rng() % live.size()];
        bogus = at(addressOf(p) + 1 + rng() % recorded(p).size);  // inside, or its end
      } else if (!freed.empty()) {
        bogus = freed[rng() % freed.size()];
      }
      if (std::find(live.begin(), live.end(), bogus) != live.end()) continue;
      free(bogus);
    }
    failure.reset();
    ASSERT_EQ(map.size, live.size()) << "op " << op;
    ASSERT_EQ(checkAddrMap(pool, map, kRange, lost), "") << "after op " << op;
  }

  for (void* p : live) free(p);
  EXPECT_EQ(checkAddrMap(pool, map, kRange, lost), "");
  EXPECT_EQ(map.size, 0u);
}

}  // namespace
