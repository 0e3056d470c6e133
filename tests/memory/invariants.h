// Oracles for the address tree and the memory pool, shared by the randomized tests and the
// fuzz target. Each returns an empty string when everything holds, else a description of the
// first fault found.
#pragma once

#include <3ds/allocator/mem_pool.h>
#include <3ds/util/rbtree.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/kernel/trace_text.h"
#include "source/allocator/addr_map.h"
#include "source/util/rbtree/node.h"

namespace quill::test {

// The checkers say what they found in one line, as the simulator's trace does.
using sim::formatted;

inline unsigned long long addressOf(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

namespace detail {

struct TreeWalk {
  explicit TreeWalk(const rbtree_t& t) : tree(t) {}

  const rbtree_t& tree;
  size_t count = 0;
  const rbtree_node_t* previous = nullptr;
  std::string error;

  // Returns the black height of `node`'s subtree, checking links, colours and order on the
  // way; the walk is in order, so every node must sort after the one before it.
  int walk(const rbtree_node_t* node, int depth) {
    if (!node || !error.empty()) return 0;
    if (depth > 128 || count > tree.size) {
      error = formatted("more nodes or levels than size %zu allows: a cycle", tree.size);
      return 0;
    }
    for (const rbtree_node_t* child : node->child) {
      if (child && get_parent(child) != node) error = "a child's parent link is wrong";
      if (child && is_red(node) && is_red(child)) error = "a red node has a red child";
    }
    const int left = walk(node->child[0], depth + 1);
    ++count;
    if (previous && tree.comparator(previous, node) >= 0)
      error = formatted("node %zu in order does not sort after the one before it", count);
    previous = node;
    const int right = walk(node->child[1], depth + 1);
    if (left != right && error.empty())
      error = formatted("black heights differ: %d on the left, %d on the right", left, right);
    return left + (is_black(node) ? 1 : 0);
  }
};

}  // namespace detail

// Order, root black, no red node with a red child, equal black height on every path, parent
// links, and `size` equal to the number of nodes.
inline std::string checkTree(const rbtree_t& tree) {
  if (tree.root && get_parent(tree.root)) return "the root has a parent";
  if (!is_black(tree.root)) return "the root is red";
  detail::TreeWalk walk(tree);
  walk.walk(tree.root, 0);
  if (!walk.error.empty()) return walk.error;
  if (walk.count != tree.size) return formatted("size is %zu but %zu nodes", tree.size, walk.count);
  return {};
}

namespace detail {

// The largest block size in the index subtree at `node`, checking on the way that every
// node records exactly that.
inline unsigned long long checkLargest(const rbtree_node_t* node, std::string& error) {
  if (!node) return 0;
  const MemBlock* b = MemBlock::OfIndexNode(node);
  unsigned long long largest = b->size;
  for (const rbtree_node_t* child : node->child) {
    const unsigned long long below = checkLargest(child, error);
    if (below > largest) largest = below;
  }
  if (b->largest != largest && error.empty())
    error = formatted("block %#llx records %#x as its subtree's largest block, not %#llx",
                      addressOf(b->base), b->largest, largest);
  return largest;
}

}  // namespace detail

// The index: a valid red-black tree holding exactly the list's blocks in the list's order,
// each with its subtree's largest size.
inline std::string checkIndex(const MemPool& pool) {
  if (std::string e = checkTree(pool.index); !e.empty()) return "index: " + e;
  const MemBlock* b = pool.first;
  for (const rbtree_node_t* n = pool.index.root ? leftmost(pool.index.root) : nullptr; n;
       n = rbtree_node_next(n), b = b->next) {
    if (MemBlock::OfIndexNode(n) != b) return "the index and the list differ in order or blocks";
  }
  if (b) return "the list holds blocks the index does not";
  std::string error;
  detail::checkLargest(pool.index.root, error);
  return error.empty() ? error : "index: " + error;
}

// The spare records, walking no further than one past the count (a cycle stops there).
inline std::set<const void*> spareRecords(const MemPool& pool) {
  std::set<const void*> spares;
  for (const void* r = pool.spares; r && spares.size() <= pool.spareCount;
       r = *static_cast<const void* const*>(r))
    if (!spares.insert(r).second) break;
  return spares;
}

// The spare records: as many as counted, and none of them a block still in the list.
inline std::string checkSpares(const MemPool& pool) {
  const std::set<const void*> spares = spareRecords(pool);
  if (spares.size() != pool.spareCount)
    return formatted("%zu distinct spare records, not the %u counted", spares.size(),
                     pool.spareCount);
  for (const MemBlock* b = pool.first; b; b = b->next)
    if (spares.count(b)) return formatted("block %#llx is also a spare", addressOf(b->base));
  return {};
}

// Blocks ascending, non-overlapping, non-touching, non-empty and inside `range`, with
// consistent links; the index mirroring the list with correct subtree maxima; the spares apart
// from the blocks; and free bytes
// plus `usedBytes` equal to the range.
inline std::string checkPool(const MemPool& pool, AddrRange range, unsigned long long usedBytes) {
  if (!pool.first != !pool.last) return "only one of first and last is null";
  const unsigned long long rangeEnd = 0ULL + range.base + range.size;
  unsigned long long freeBytes = 0;
  unsigned long long previousEnd = 0;
  const MemBlock* previous = nullptr;
  for (const MemBlock* b = pool.first; b; previous = b, b = b->next) {
    const unsigned long long base = addressOf(b->base);
    if (b->prev != previous) return formatted("block %#llx: its prev link is wrong", base);
    if (b->size == 0) return formatted("block %#llx is empty", base);
    if (base < range.base || base + b->size > rangeEnd)
      return formatted("block %#llx lies outside the range", base);
    if (previous && base <= previousEnd)
      return formatted("block %#llx touches or overlaps the one before it", base);
    previousEnd = base + b->size;
    freeBytes += b->size;
    if (freeBytes > range.size) return "more free bytes than the range holds: a cycle?";
  }
  if (previous != pool.last) return "last is not the final block";
  if (std::string e = checkIndex(pool); !e.empty()) return e;
  if (std::string e = checkSpares(pool); !e.empty()) return e;
  if (freeBytes + usedBytes != range.size)
    return formatted("free %#llx + used %#llx != range %#x", freeBytes, usedBytes, range.size);
  return {};
}

// The tree and pool checks for an allocator's pool and address map together, with the live
// pieces taken from the map: each piece non-empty, inside the range and clear of every other
// piece and of every free block; free bytes plus live pieces plus `lostBytes` (bytes the pool
// dropped for want of a record) equal the range.
inline std::string checkAddrMap(const MemPool& pool, const rbtree_t& map, AddrRange range,
                                unsigned long long lostBytes = 0) {
  if (!map.comparator) {
    if (map.root || pool.first) return "not set up, yet the map or the pool holds something";
    return {};
  }
  if (std::string e = checkTree(map); !e.empty()) return "tree: " + e;

  // Pieces in map order must ascend without overlapping; then, merged with the free blocks
  // (ascending too, as checkPool makes sure), no piece may reach into a block.
  std::vector<std::pair<unsigned long long, unsigned long long>> pieces;  // [start, end)
  unsigned long long liveBytes = 0;
  for (const rbtree_node_t* n = map.root ? leftmost(map.root) : nullptr; n;
       n = rbtree_node_next(n)) {
    const MemChunk& c = reinterpret_cast<const addrMapNode*>(n)->chunk;
    const unsigned long long start = addressOf(c.addr);
    if (c.size == 0) return formatted("piece %#llx is empty", start);
    if (start < range.base || start + c.size > 0ULL + range.base + range.size)
      return formatted("piece %#llx lies outside the range", start);
    if (!pieces.empty() && start < pieces.back().second)
      return formatted("piece %#llx overlaps the piece before it", start);
    pieces.emplace_back(start, start + c.size);
    liveBytes += c.size;
  }
  if (std::string e = checkPool(pool, range, liveBytes + lostBytes); !e.empty())
    return "pool: " + e;
  const std::set<const void*> spares = spareRecords(pool);
  for (const rbtree_node_t* n = map.root ? leftmost(map.root) : nullptr; n; n = rbtree_node_next(n))
    if (spares.count(n))
      return formatted("the map node of piece %#llx is also a spare",
                       addressOf(reinterpret_cast<const addrMapNode*>(n)->chunk.addr));

  auto piece = pieces.begin();
  for (const MemBlock* b = pool.first; b; b = b->next) {
    const unsigned long long base = addressOf(b->base);
    while (piece != pieces.end() && piece->second <= base) ++piece;
    if (piece != pieces.end() && piece->first < base + b->size)
      return formatted("piece %#llx overlaps free block %#llx", piece->first, base);
  }
  return {};
}

// Where first fit must put a request of `size` bytes aligned to 2^align, worked out apart
// from the pool: the lowest aligned address, in the first free block that can hold the
// rounded size, as an address, or 0 when none can (or the request is empty). Before set-up
// the whole range counts as free.
inline unsigned long long firstFit(const MemPool& pool, const rbtree_t& map, AddrRange range,
                                   unsigned long long size, int align) {
  const unsigned long long alignment = 1ULL << align;
  const unsigned long long rounded = (size + alignment - 1) / alignment * alignment;
  if (size == 0 || rounded > UINT32_MAX) return 0;
  auto fit = [&](unsigned long long base, unsigned long long length) {
    const unsigned long long start = (base + alignment - 1) / alignment * alignment;
    return start + rounded <= base + length ? start : 0;
  };
  if (!map.comparator) return fit(range.base, range.size);
  for (const MemBlock* b = pool.first; b; b = b->next)
    if (const unsigned long long start = fit(addressOf(b->base), b->size)) return start;
  return 0;
}

// Returns every record of a test's own pool and map to the heap, so that leak checkers see
// none left behind.
inline void releaseRecords(MemPool& pool, rbtree_t& map) {
  while (map.root) rbtree_remove(&map, map.root, [](rbtree_node_t* node) { free(node); });
  while (pool.first) pool.DelBlock(pool.first);
  pool.ReleaseSpareRecords();
}

}  // namespace quill::test
