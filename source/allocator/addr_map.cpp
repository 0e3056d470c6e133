#include "allocator/addr_map.h"

#include <stdlib.h>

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

static void addrMapNodeDestructor(rbtree_node_t* node) {
  free(node);
}

static addrMapNode* newNode(const MemChunk& chunk) {
  auto* node = static_cast<addrMapNode*>(malloc(sizeof(addrMapNode)));
  if (node) node->chunk = chunk;
  return node;
}

static addrMapNode* getNode(const rbtree_t& map, void* addr) {
  addrMapNode key{};
  key.chunk.addr = static_cast<u8*>(addr);
  return reinterpret_cast<addrMapNode*>(rbtree_find(&map, &key.node));
}

static void delNode(rbtree_t& map, addrMapNode* node) {
  rbtree_remove(&map, &node->node, addrMapNodeDestructor);
}

static bool addrMapInit(MemPool& pool, rbtree_t& map, AddrRange range) {
  if (map.comparator) return true;
  if (range.size == 0) return false;
  MemBlock* whole = MemBlock::Create(reinterpret_cast<u8*>(uintptr_t{range.base}), range.size);
  if (!whole) return false;
  pool.AddBlock(whole);
  rbtree_init(&map, addrMapNodeComparator);
  return true;
}

int addrMapAlignLog2(size_t alignment) {
  if (alignment < 16) alignment = 16;
  for (int k = 4; k <= 31; ++k)
    if (alignment == size_t{1} << k) return k;
  return -1;
}

void* addrMapAlloc(MemPool& pool, rbtree_t& map, AddrRange range, size_t size, int align) {
  // An empty piece would share its address with the next piece handed out, and the map
  // holds one piece per address; a request for nothing is refused like one that does not
  // fit.
  if (size == 0 || size != static_cast<u32>(size)) return nullptr;
  if (!addrMapInit(pool, map, range)) return nullptr;

  MemChunk chunk;
  if (!pool.Allocate(chunk, static_cast<u32>(size), align)) return nullptr;
  addrMapNode* node = newNode(chunk);
  if (!node) {
    pool.Deallocate(chunk);
    return nullptr;
  }
  // The pool never hands out an address that is live, so the insert cannot meet a twin.
  rbtree_insert(&map, &node->node);
  return chunk.addr;
}

void* addrMapMemAlign(MemPool& pool, rbtree_t& map, AddrRange range, size_t size,
                      size_t alignment) {
  const int align = addrMapAlignLog2(alignment);
  if (align < 0) return nullptr;
  return addrMapAlloc(pool, map, range, size, align);
}

void addrMapFree(MemPool& pool, rbtree_t& map, void* mem) {
  addrMapNode* node = getNode(map, mem);
  if (!node) return;
  pool.Deallocate(node->chunk);
  delNode(map, node);
}
