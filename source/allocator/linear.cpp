#include <3ds/allocator/linear.h>

#include "allocator/addr_map.h"
#include "internal.h"

static MemPool sLinearPool;
static rbtree_t sAddrMap;

// Start-up fills in the linear heap's bounds; they are taken when the first request sets the
// pool up.
static AddrRange linearRange() {
  return {__vexo_linear_heap, __vexo_linear_heap_size};
}

void* linearMemAlign(size_t size, size_t alignment) {
  return addrMapMemAlign(sLinearPool, sAddrMap, linearRange(), size, alignment);
}

void* linearAlloc(size_t size) {
  return linearMemAlign(size, 0x80);
}

void linearFree(void* mem) {
  addrMapFree(sLinearPool, sAddrMap, mem);
}
