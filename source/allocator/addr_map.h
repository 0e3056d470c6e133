// The shape the linear, VRAM and mappable allocators share: a pool over one fixed address
// range, and an address map (a red-black tree of addrMapNode records keyed by address) from
// each live piece's start to its chunk, so that freeing needs nothing but the address. Each
// allocator module owns its pool and map; these functions only work on them.
//
// Set-up is lazy: the first request that gets past the argument checks puts the whole range
// into the pool and initialises the map. A pool that holds no free block is not necessarily
// unset (every byte may be handed out), so "set up" is told by the map's comparator, which
// is null until set-up and never changes after it: a full pool is never set up a second time
// and its map never reset.
#pragma once

#include <3ds/allocator/mem_pool.h>
#include <3ds/util/rbtree.h>

// A range of the console's 32-bit address space.
struct AddrRange {
  u32 base;
  u32 size;
};

// One live piece. The node comes first, so the record and its node share one address.
struct addrMapNode {
  rbtree_node_t node;
  MemChunk chunk;
};

// The base-2 logarithm of `alignment` after raising it to 16, or -1 when it is not a power
// of two up to 2^31.
int addrMapAlignLog2(size_t alignment);

// A piece of at least `size` bytes aligned to 2^align (1 to 31), or null. A size of 0, or
// one beyond 32 bits, gets null without setting anything up.
void* addrMapAlloc(MemPool& pool, rbtree_t& map, AddrRange range, size_t size, int align);

// addrMapAlloc with the alignment checked and raised as addrMapAlignLog2 does; a bad one
// gets null without setting anything up.
void* addrMapMemAlign(MemPool& pool, rbtree_t& map, AddrRange range, size_t size, size_t alignment);

// Gives back the live piece that starts at `mem`; any other address is ignored.
void addrMapFree(MemPool& pool, rbtree_t& map, void* mem);
