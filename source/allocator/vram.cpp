/*
 * Hands out pieces of the fixed 6 MiB VRAM range from its own pool and map.
 */
#include <3ds/allocator/vram.h>

#include "allocator/addr_map.h"

static constexpr AddrRange kVramRange{0x1F000000, 0x00600000};

static MemPool sVramPool;
static rbtree_t sAddrMap;

void* vramMemAlign(size_t size, size_t alignment) {
  return addrMapMemAlign(sVramPool, sAddrMap, kVramRange, size, alignment);
}

void* vramAlloc(size_t size) {
  // Sizes round up too: 0x81 takes 0x100.
  return vramMemAlign(size, 0x80);
}

void vramFree(void* mem) {
  addrMapFree(sVramPool, sAddrMap, mem);
}
