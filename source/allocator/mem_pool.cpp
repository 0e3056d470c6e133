// First-fit pool over one address range. The pool only does arithmetic on the addresses it
// manages; the blocks' records live on the general heap.
//
// Principle of operation. The free blocks form a list in address order and, over the same
// records, an index: a red-black tree in address order whose every node also holds `largest`,
// the largest block size in its subtree. Every change of a block goes through the operations
// here, which keep both:
//
//   - a block that is linked or unlinked enters or leaves the index as its list neighbour's
//     neighbour, and the tree brings the maxima up to date on its way (an augmented tree);
//   - a block whose size changes brings the maxima above it up to date (resized()) before
//     anything else changes the index.
//
// First fit then descends the index: at each node the lowest blocks lie to the left, so the
// walk takes the left subtree when its largest block is big enough, else the node itself when
// it is, else the right subtree. That finds the lowest block of at least the request's size
// in time logarithmic in the number of blocks. Alignment can still turn such a block down (its
// base may need skipping up to alignment - 1 bytes first); the search then goes on to the next
// block of that size, so the block chosen is exactly the one a walk of the list would choose,
// and only blocks that are big enough before alignment but too small after it cost more.
#include <3ds/allocator/mem_pool.h>

#include <stddef.h>
#include <stdlib.h>

#include "util/rbtree/node.h"

namespace {

uintptr_t addressOf(const u8* p) {
  return reinterpret_cast<uintptr_t>(p);
}

MemBlock* blockOf(const rbtree_node_t* node) {
  return MemBlock::OfIndexNode(node);
}

u32 largestIn(const rbtree_node_t* node) {
  return node ? blockOf(node)->largest : 0;
}

// The index's update: a block's `largest` from its own size and its children's.
bool updateLargest(rbtree_node_t* node) {
  MemBlock* b = blockOf(node);
  u32 largest = b->size;
  for (const rbtree_node_t* child : node->child)
    if (largestIn(child) > largest) largest = largestIn(child);
  const bool changed = largest != b->largest;
  b->largest = largest;
  return changed;
}

// After `b`'s size changed.
void resized(MemBlock* b) {
  rbtree_propagate(&b->indexNode, updateLargest);
}

// The lowest block of at least `size` bytes in the subtree at `node`, whose largest block the
// caller knows to be big enough.
MemBlock* lowestOfAtLeast(const rbtree_node_t* node, u32 size) {
  for (;;) {
    if (largestIn(node->child[0]) >= size)
      node = node->child[0];
    else if (blockOf(node)->size >= size)
      return blockOf(node);
    else
      node = node->child[1];
  }
}

// The first block after `b`, in address order, of at least `size` bytes, or null.
MemBlock* nextOfAtLeast(const MemBlock* b, u32 size) {
  const rbtree_node_t* node = &b->indexNode;
  if (largestIn(node->child[1]) >= size) return lowestOfAtLeast(node->child[1], size);
  // Climb to the ancestors that lie after `b`: those reached from their left side. Each is the
  // next candidate, then its right subtree.
  for (const rbtree_node_t* parent = get_parent(node); parent;
       node = parent, parent = get_parent(node)) {
    if (node != parent->child[0]) continue;
    if (blockOf(parent)->size >= size) return blockOf(parent);
    if (largestIn(parent->child[1]) >= size) return lowestOfAtLeast(parent->child[1], size);
  }
  return nullptr;
}

}  // namespace

MemBlock* MemBlock::Create(u8* base, u32 size) {
  auto* b = static_cast<MemBlock*>(malloc(sizeof(MemBlock)));
  if (!b) return nullptr;
  *b = MemBlock{nullptr, nullptr, base, size, {}, size};
  return b;
}

// Enough spares for the records one request and one free let go of at most, many times over,
// while a pool that shrinks from many pieces to few hands most of their records back.
static constexpr u32 kMaxSpares = 64;

void* MemPool::TakeRecord() {
  void* record = spares;
  if (!record) return malloc(sizeof(MemBlock));
  spares = *static_cast<void**>(record);
  --spareCount;
  return record;
}

void MemPool::GiveBackRecord(void* record) {
  if (spareCount == kMaxSpares) {
    free(record);
    return;
  }
  *static_cast<void**>(record) = spares;
  spares = record;
  ++spareCount;
}

void MemPool::ReleaseSpareRecords() {
  while (spares) {
    void* record = spares;
    spares = *static_cast<void**>(record);
    free(record);
  }
  spareCount = 0;
}

MemBlock* MemPool::NewBlock(u8* base, u32 size) {
  auto* b = static_cast<MemBlock*>(TakeRecord());
  if (b) *b = MemBlock{nullptr, nullptr, base, size, {}, size};
  return b;
}

MemBlock* MemBlock::OfIndexNode(const rbtree_node_t* node) {
  return reinterpret_cast<MemBlock*>(reinterpret_cast<uintptr_t>(node) -
                                     offsetof(MemBlock, indexNode));
}

int MemBlock::CompareBases(const rbtree_node_t* lhs, const rbtree_node_t* rhs) {
  const uintptr_t l = addressOf(OfIndexNode(lhs)->base);
  const uintptr_t r = addressOf(OfIndexNode(rhs)->base);
  return (l > r) - (l < r);
}

void MemPool::AddBlock(MemBlock* blk) {
  // After the last block: as the right child of the index's rightmost node.
  rbtree_insert_at(&index, &blk->indexNode, last ? &last->indexNode : nullptr, 1, updateLargest);
  blk->prev = last;
  blk->next = nullptr;
  if (last)
    last->next = blk;
  else
    first = blk;
  last = blk;
}

void MemPool::DelBlock(MemBlock* b) {
  rbtree_unlink(&index, &b->indexNode, updateLargest);
  if (b->prev)
    b->prev->next = b->next;
  else
    first = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else
    last = b->prev;
  GiveBackRecord(b);
}

void MemPool::InsertBefore(MemBlock* b, MemBlock* p) {
  // Just before b in order: b's left child when it has none, else the right child of the
  // rightmost node of b's left subtree, which is b's list predecessor.
  if (b->indexNode.child[0])
    rbtree_insert_at(&index, &p->indexNode, &b->prev->indexNode, 1, updateLargest);
  else
    rbtree_insert_at(&index, &p->indexNode, &b->indexNode, 0, updateLargest);
  p->prev = b->prev;
  p->next = b;
  if (b->prev)
    b->prev->next = p;
  else
    first = p;
  b->prev = p;
}

void MemPool::InsertAfter(MemBlock* b, MemBlock* n) {
  // The mirror image of InsertBefore.
  if (b->indexNode.child[1])
    rbtree_insert_at(&index, &n->indexNode, &b->next->indexNode, 0, updateLargest);
  else
    rbtree_insert_at(&index, &n->indexNode, &b->indexNode, 1, updateLargest);
  n->prev = b;
  n->next = b->next;
  if (b->next)
    b->next->prev = n;
  else
    last = n;
  b->next = n;
}

void MemPool::CoalesceRight(MemBlock* b) {
  // The neighbour leaves the index before b grows, so that the index's values hold at every
  // step: a rotation may recompute b's value on the way, and a stale one above it would then
  // never be put right.
  for (MemBlock* n = b->next; n && n->base == b->base + b->size; n = b->next) {
    const u32 size = n->size;
    DelBlock(n);
    b->size += size;
    resized(b);
  }
}

bool MemPool::Allocate(MemChunk& chunk, u32 size, int align) {
  // An empty piece would take no space, so its address could be handed out again while it
  // is live; a pool has no use for it.
  if (align < 1 || align > 31 || size == 0) return false;
  const u32 alignment = u32{1} << align;
  const u32 alignMask = alignment - 1;
  if (size & alignMask) {
    if (size > ~alignMask) return false;
    size = (size + alignMask) & ~alignMask;
  }
  if (largestIn(index.root) < size) return false;

  for (MemBlock* b = lowestOfAtLeast(index.root, size); b; b = nextOfAtLeast(b, size)) {
    const u32 misalignment = static_cast<u32>(addressOf(b->base)) & alignMask;
    const u32 begWaste = misalignment ? alignment - misalignment : 0;
    if (begWaste > b->size || size > b->size - begWaste) continue;

    chunk.addr = b->base + begWaste;
    chunk.size = size;
    if (begWaste == 0) {
      b->base += size;
      b->size -= size;
      if (b->size == 0)
        DelBlock(b);
      else
        resized(b);
      return true;
    }
    // The block keeps the bytes before the chunk; what follows the chunk becomes a block
    // of its own, or joins the chunk when no record can be had for it.
    const u32 nSize = b->size - begWaste - size;
    b->size = begWaste;
    resized(b);
    if (nSize != 0) {
      if (MemBlock* n = NewBlock(chunk.addr + size, nSize))
        InsertAfter(b, n);
      else
        chunk.size += nSize;
    }
    return true;
  }
  return false;
}

MemBlock* MemPool::FirstAbove(uintptr_t addr) const {
  MemBlock* found = nullptr;
  for (const rbtree_node_t* node = index.root; node;) {
    MemBlock* b = blockOf(node);
    const bool above = addr < addressOf(b->base);
    if (above) found = b;
    node = node->child[above ? 0 : 1];
  }
  return found;
}

void MemPool::Deallocate(const MemChunk& chunk) {
  Deallocate(chunk, FirstAbove(addressOf(chunk.addr)));
}

void MemPool::Deallocate(const MemChunk& chunk, MemBlock* above) {
  // Only a chunk that lies wholly in used space can have come from this pool; anything
  // else would break the list's order, so it is ignored. Where the chunk needs a block of
  // its own and no record can be had, its bytes stay out of the pool for good.
  const uintptr_t cAddr = addressOf(chunk.addr);
  const uintptr_t cEnd = cAddr + chunk.size;
  if (chunk.size == 0 || cEnd < cAddr) return;

  // The chunk goes between the last block starting at or below it and the first above it.
  MemBlock* below = above ? above->prev : last;
  if (above && cEnd > addressOf(above->base)) return;
  if (below) {
    const uintptr_t bEnd = addressOf(below->base) + below->size;
    if (cAddr < bEnd) return;
    if (cAddr == bEnd) {
      below->size += chunk.size;
      resized(below);
      CoalesceRight(below);
      return;
    }
  }
  if (above && cEnd == addressOf(above->base)) {
    // A chunk touching the block before it was merged there, so no merge to the left is
    // left to do.
    above->base = chunk.addr;
    above->size += chunk.size;
    resized(above);
    return;
  }
  MemBlock* n = NewBlock(chunk.addr, chunk.size);
  if (!n) return;
  if (above)
    InsertBefore(above, n);
  else
    AddBlock(n);
}
