/*
 * Hands out page-aligned pieces of a fixed 64 MiB address range, tracked by its own pool and map.
 */
#include <3ds/allocator/mappable.h>

#include "allocator/addr_map.h"

static constexpr AddrRange kMappableRange{0x10000000, 0x04000000};
// Shared memory blocks are mapped in whole pages.
static constexpr int kPageAlign = 12;

static MemPool sMappablePool;
static rbtree_t sAddrMap;

void* mappableAlloc(size_t size) {
  // Sizes round up too: 0x1001 bytes take 0x2000.
  return addrMapAlloc(sMappablePool, sAddrMap, kMappableRange, size, kPageAlign);
}

void mappableFree(void* mem) {
  addrMapFree(sMappablePool, sAddrMap, mem);
}
