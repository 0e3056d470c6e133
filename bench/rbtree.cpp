// The address tree against std::map with the same keys: piece addresses, 0x80 apart, in trees
// of 64 (about what the system keeps live) to 16384 of them. Keys are inserted, looked up and
// removed in shuffled orders, drawn from a set of orders 65536 keys long in all, so that
// neither side's branch predictor can learn one order by heart and replay it.
//
// The tree is intrusive: its nodes exist before an insert, while std::map allocates a node in
// every insert and frees it in every erase. The *WithRecord cases take each node from malloc
// and give it back, as the allocators do, for the like-for-like comparison. Removal is by key
// on both sides: a find, then the removal, as the free functions do it.
//
// Filling a tree for a removal pass (and emptying one after an insert pass) is not timed.
// Pausing the timer costs about as much as a few dozen operations, so each timed pass works
// on enough trees of the size at hand to make at least 4096 operations.
#include <3ds/allocator/mem_pool.h>
#include <3ds/util/rbtree.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr size_t kOperationsPerPass = 4096;
constexpr uintptr_t kFirstKey = 0x14000000;

struct Piece {
  rbtree_node_t node;
  MemChunk chunk;
};

uintptr_t keyOf(const rbtree_node_t* node) {
  return reinterpret_cast<uintptr_t>(reinterpret_cast<const Piece*>(node)->chunk.addr);
}

// The allocators' comparator.
int comparePieces(const rbtree_node_t* lhs, const rbtree_node_t* rhs) {
  const uintptr_t l = keyOf(lhs);
  const uintptr_t r = keyOf(rhs);
  return (l > r) - (l < r);
}

Piece pieceAt(uintptr_t key) {
  Piece p{};
  p.chunk = {reinterpret_cast<u8*>(key), 0x80};
  return p;
}

// Permutations of the same `count` keys, 65536 keys in all (at least one permutation).
std::vector<std::vector<uintptr_t>> shuffledOrders(size_t count) {
  std::vector<uintptr_t> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = kFirstKey + 0x80 * i;
  std::mt19937 rng(static_cast<unsigned>(count));
  std::vector<std::vector<uintptr_t>> orders(std::max<size_t>(1, 65536 / count));
  for (auto& order : orders) {
    std::shuffle(keys.begin(), keys.end(), rng);
    order = keys;
  }
  return orders;
}

size_t treesPerPass(size_t count) {
  return std::max<size_t>(1, kOperationsPerPass / count);
}

rbtree_node_t* find(const rbtree_t& tree, uintptr_t key) {
  const Piece probe = pieceAt(key);
  return rbtree_find(&tree, &probe.node);
}

// Each tree's nodes live in one array (intrusive use), or each node in its own malloc'd
// record (the allocators' use).
struct ArrayNodes {
  explicit ArrayNodes(size_t count) : pieces(count) {}
  Piece& make(uintptr_t key) {
    Piece& p = pieces[(key - kFirstKey) / 0x80];
    p = pieceAt(key);
    return p;
  }
  static void dispose(rbtree_node_t*) {}
  std::vector<Piece> pieces;
};

struct MallocNodes {
  explicit MallocNodes(size_t) {}
  static Piece& make(uintptr_t key) {
    auto* p = static_cast<Piece*>(malloc(sizeof(Piece)));
    *p = pieceAt(key);
    return *p;
  }
  static void dispose(rbtree_node_t* node) { free(node); }
};

template <typename Nodes>
struct Trees {
  explicit Trees(size_t count) : trees(treesPerPass(count)), nodes(trees.size(), Nodes(count)) {}

  void fill(size_t t, const std::vector<uintptr_t>& keys) {
    rbtree_init(&trees[t], comparePieces);
    for (uintptr_t k : keys) rbtree_insert(&trees[t], &nodes[t].make(k).node);
  }
  void empty(size_t t) {
    while (trees[t].root) rbtree_remove(&trees[t], trees[t].root, Nodes::dispose);
  }

  std::vector<rbtree_t> trees;
  std::vector<Nodes> nodes;
};

using Map = std::map<uintptr_t, MemChunk>;

void fill(Map& map, const std::vector<uintptr_t>& keys) {
  for (uintptr_t k : keys) map.emplace(k, MemChunk{reinterpret_cast<u8*>(k), 0x80});
}

template <typename Nodes>
void BM_TreeInsert(benchmark::State& state) {
  const auto orders = shuffledOrders(state.range(0));
  Trees<Nodes> t(state.range(0));
  size_t pass = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < t.trees.size(); ++i) t.fill(i, orders[pass++ % orders.size()]);
    state.PauseTiming();
    for (size_t i = 0; i < t.trees.size(); ++i) t.empty(i);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * t.trees.size() * state.range(0));
}

void BM_MapInsert(benchmark::State& state) {
  const auto orders = shuffledOrders(state.range(0));
  std::vector<Map> maps(treesPerPass(state.range(0)));
  size_t pass = 0;
  for (auto _ : state) {
    for (Map& map : maps) fill(map, orders[pass++ % orders.size()]);
    state.PauseTiming();
    for (Map& map : maps) map.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * maps.size() * state.range(0));
}

// One tree, every key of every order looked up in turn.
void BM_TreeFind(benchmark::State& state) {
  const auto orders = shuffledOrders(state.range(0));
  Trees<ArrayNodes> t(state.range(0));
  t.fill(0, orders[0]);
  for (auto _ : state)
    for (const auto& order : orders)
      for (uintptr_t k : order) benchmark::DoNotOptimize(find(t.trees[0], k));
  state.SetItemsProcessed(state.iterations() * orders.size() * state.range(0));
}

void BM_MapFind(benchmark::State& state) {
  const auto orders = shuffledOrders(state.range(0));
  Map map;
  fill(map, orders[0]);
  for (auto _ : state)
    for (const auto& order : orders)
      for (uintptr_t k : order) benchmark::DoNotOptimize(map.find(k));
  state.SetItemsProcessed(state.iterations() * orders.size() * state.range(0));
}

template <typename Nodes>
void BM_TreeRemove(benchmark::State& state) {
  const auto orders = shuffledOrders(state.range(0));
  Trees<Nodes> t(state.range(0));
  size_t pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < t.trees.size(); ++i) t.fill(i, orders[pass++ % orders.size()]);
    state.ResumeTiming();
    for (rbtree_t& tree : t.trees)
      for (uintptr_t k : orders[pass++ % orders.size()])
        rbtree_remove(&tree, find(tree, k), Nodes::dispose);
  }
  state.SetItemsProcessed(state.iterations() * t.trees.size() * state.range(0));
}

void BM_MapRemove(benchmark::State& state) {
  const auto orders = shuffledOrders(state.range(0));
  std::vector<Map> maps(treesPerPass(state.range(0)));
  size_t pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (Map& map : maps) fill(map, orders[pass++ % orders.size()]);
    state.ResumeTiming();
    for (Map& map : maps)
      for (uintptr_t k : orders[pass++ % orders.size()]) map.erase(k);
  }
  state.SetItemsProcessed(state.iterations() * maps.size() * state.range(0));
}

#define TREE_SIZES ->Arg(64)->Arg(1024)->Arg(16384)
BENCHMARK(BM_TreeInsert<ArrayNodes>)->Name("TreeInsert") TREE_SIZES;
BENCHMARK(BM_TreeInsert<MallocNodes>)->Name("TreeInsertWithRecord") TREE_SIZES;
BENCHMARK(BM_MapInsert)->Name("MapInsert") TREE_SIZES;
BENCHMARK(BM_TreeFind)->Name("TreeFind") TREE_SIZES;
BENCHMARK(BM_MapFind)->Name("MapFind") TREE_SIZES;
BENCHMARK(BM_TreeRemove<ArrayNodes>)->Name("TreeRemove") TREE_SIZES;
BENCHMARK(BM_TreeRemove<MallocNodes>)->Name("TreeRemoveWithRecord") TREE_SIZES;
BENCHMARK(BM_MapRemove)->Name("MapRemove") TREE_SIZES;

}  // namespace

BENCHMARK_MAIN();
