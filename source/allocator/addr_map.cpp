#include "allocator/addr_map.h"

#include <bit>

#include "util/rbtree/node.h"

static uintptr_t keyOf(const rbtree_node_t* node) {
  return reinterpret_cast<uintptr_t>(reinterpret_cast<const addrMapNode*>(node)->chunk.addr);
}

// Addresses compare as unsigned machine words: on the console these are the 32-bit
// addresses themselves. On the host every managed address is below 4 GiB and compares the
// same way, while a stray 64-bit pointer handed to a free function keeps its high half and so
// can never alias a live piece.
static int addrMapNodeComparator(const rbtree_node_t* lhs, const rbtree_node_t* rhs) {
  const uintptr_t l = keyOf(lhs);
  const uintptr_t r = keyOf(rhs);
  return (l > r) - (l < r);
}

// A map node lives in a record of the pool's, so that the record of a freed piece can serve
// the next request, or a block, without a heap call.
static_assert(sizeof(addrMapNode) <= sizeof(MemBlock) && alignof(addrMapNode) <= alignof(MemBlock));

static addrMapNode* newNode(MemPool& pool, const MemChunk& chunk) {
  auto* node = static_cast<addrMapNode*>(pool.TakeRecord());
  if (node) node->chunk = chunk;
  return node;
}

// The map's walks compare keys in place rather than through the comparator: the same order,
// without a call per level, on the path every allocation and free takes.
// Keys are unique: the pool never hands out an address that is live.
static void insertNode(rbtree_t& map, addrMapNode* node) {
  const uintptr_t key = keyOf(&node->node);
  rbtree_node_t* parent = nullptr;
  int side = 0;
  for (rbtree_node_t* n = map.root; n; n = n->child[side]) {
    parent = n;
    side = key > keyOf(n);
  }
  rbtree_insert_at(&map, &node->node, parent, side, nullptr);
}

static void delNode(MemPool& pool, rbtree_t& map, addrMapNode* node) {
  rbtree_unlink(&map, &node->node, nullptr);
  pool.GiveBackRecord(node);
}

static bool addrMapInit(MemPool& pool, rbtree_t& map, AddrRange range) {
  if (map.comparator) return true;
  if (range.size == 0) return false;
  MemBlock* whole = pool.NewBlock(reinterpret_cast<u8*>(uintptr_t{range.base}), range.size);
  if (!whole) return false;
  pool.AddBlock(whole);
  rbtree_init(&map, addrMapNodeComparator);
  return true;
}

int addrMapAlignLog2(size_t alignment) {
  if (alignment < 16) alignment = 16;
  if (alignment > size_t{1} << 31 || (alignment & (alignment - 1)) != 0) return -1;
  return std::countr_zero(alignment);
}

void* addrMapAlloc(MemPool& pool, rbtree_t& map, AddrRange range, size_t size, int align) {
  // An empty piece would share its address with the next piece handed out, and the map
  // holds one piece per address; a request for nothing is refused like one that does not
  // fit.
  if (size == 0 || size != static_cast<u32>(size)) return nullptr;
  if (!addrMapInit(pool, map, range)) return nullptr;

  MemChunk chunk;
  if (!pool.Allocate(chunk, static_cast<u32>(size), align)) return nullptr;
  addrMapNode* node = newNode(pool, chunk);
  if (!node) {
    pool.Deallocate(chunk);
    return nullptr;
  }
  insertNode(map, node);
  return chunk.addr;
}

void* addrMapMemAlign(MemPool& pool, rbtree_t& map, AddrRange range, size_t size,
                      size_t alignment) {
  const int align = addrMapAlignLog2(alignment);
  if (align < 0) return nullptr;
  return addrMapAlloc(pool, map, range, size, align);
}

// A free needs two searches for one key: the piece in the map, and the first free block above
// it in the pool's index, where the piece goes back. The two walks take a step each in turn,
// so that the memory reads of one overlap those of the other instead of waiting for them.
void addrMapFree(MemPool& pool, rbtree_t& map, void* mem) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(mem);
  const rbtree_node_t* n = map.root;
  const rbtree_node_t* i = pool.index.root;
  addrMapNode* node = nullptr;
  MemBlock* above = nullptr;
  while (n || i) {
    if (n) {
      const uintptr_t k = keyOf(n);
      if (k == key) {
        node = reinterpret_cast<addrMapNode*>(const_cast<rbtree_node_t*>(n));
        n = nullptr;
      } else {
        n = n->child[key > k];
      }
    }
    if (i) {
      MemBlock* b = MemBlock::OfIndexNode(i);
      const bool isAbove = key < reinterpret_cast<uintptr_t>(b->base);
      if (isAbove) above = b;
      i = i->child[isAbove ? 0 : 1];
    }
  }
  if (!node) return;
  pool.Deallocate(node->chunk, above);
  delNode(pool, map, node);
}
