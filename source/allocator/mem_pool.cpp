// First-fit pool over one address range. The pool only does arithmetic on the addresses it
// manages; the blocks' records live on the general heap.
#include <3ds/allocator/mem_pool.h>

#include <stdlib.h>

static uintptr_t addressOf(const u8* p) {
  return reinterpret_cast<uintptr_t>(p);
}

MemBlock* MemBlock::Create(u8* base, u32 size) {
  auto* b = static_cast<MemBlock*>(malloc(sizeof(MemBlock)));
  if (!b) return nullptr;
  *b = MemBlock{nullptr, nullptr, base, size};
  return b;
}

void MemPool::AddBlock(MemBlock* blk) {
  blk->prev = last;
  blk->next = nullptr;
  if (last)
    last->next = blk;
  else
    first = blk;
  last = blk;
}

void MemPool::DelBlock(MemBlock* b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    first = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else
    last = b->prev;
  free(b);
}

void MemPool::InsertBefore(MemBlock* b, MemBlock* p) {
  p->prev = b->prev;
  p->next = b;
  if (b->prev)
    b->prev->next = p;
  else
    first = p;
  b->prev = p;
}

void MemPool::InsertAfter(MemBlock* b, MemBlock* n) {
  n->prev = b;
  n->next = b->next;
  if (b->next)
    b->next->prev = n;
  else
    last = n;
  b->next = n;
}

void MemPool::CoalesceRight(MemBlock* b) {
  for (MemBlock* n = b->next; n && n->base == b->base + b->size; n = b->next) {
    b->size += n->size;
    DelBlock(n);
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

  for (MemBlock* b = first; b; b = b->next) {
    const u32 misalignment = static_cast<u32>(addressOf(b->base)) & alignMask;
    const u32 begWaste = misalignment ? alignment - misalignment : 0;
    if (begWaste > b->size || size > b->size - begWaste) continue;

    chunk.addr = b->base + begWaste;
    chunk.size = size;
    if (begWaste == 0) {
      b->base += size;
      b->size -= size;
      if (b->size == 0) DelBlock(b);
      return true;
    }
    // The block keeps the bytes before the chunk; what follows the chunk becomes a block
    // of its own, or joins the chunk when no record can be had for it.
    const u32 nSize = b->size - begWaste - size;
    b->size = begWaste;
    if (nSize != 0) {
      if (MemBlock* n = MemBlock::Create(chunk.addr + size, nSize))
        InsertAfter(b, n);
      else
        chunk.size += nSize;
    }
    return true;
  }
  return false;
}

void MemPool::Deallocate(const MemChunk& chunk) {
  // Only a chunk that lies wholly in used space can have come from this pool; anything
  // else would break the list's order, so it is ignored. Where the chunk needs a block of
  // its own and no record can be had, its bytes stay out of the pool for good.
  const uintptr_t cAddr = addressOf(chunk.addr);
  const uintptr_t cEnd = cAddr + chunk.size;
  if (chunk.size == 0 || cEnd < cAddr) return;

  for (MemBlock* b = first; b; b = b->next) {
    const uintptr_t bBase = addressOf(b->base);
    if (cAddr < bBase) {
      if (cEnd > bBase) return;
      if (cEnd == bBase) {
        // A chunk touching the block before it was merged there, so no merge to the
        // left is left to do.
        b->base = chunk.addr;
        b->size += chunk.size;
      } else if (MemBlock* p = MemBlock::Create(chunk.addr, chunk.size)) {
        InsertBefore(b, p);
      }
      return;
    }
    const uintptr_t bEnd = bBase + b->size;
    if (cAddr < bEnd) return;
    if (cAddr == bEnd) {
      if (b->next && cEnd > addressOf(b->next->base)) return;
      b->size += chunk.size;
      CoalesceRight(b);
      return;
    }
  }
  if (MemBlock* n = MemBlock::Create(chunk.addr, chunk.size)) AddBlock(n);
}
