// One checker for the application heap's arena, shared by its randomized test and its fuzz
// target. The invariants, numbered as check() reports them:
//   1. The chunks tile [Base, Top) exactly; each is a multiple of 16 and at least 32 bytes,
//      and Top does not pass Limit.
//   2. Each chunk's "below in use" flag tells the truth (the first chunk's is set), and a free
//      chunk's size is repeated in the prevSize of the chunk above it.
//   3. No two free chunks touch, and the chunk below the break is in use.
//   4. Every free chunk is on the list of its size's bin, once; the lists are doubly linked
//      and hold free chunks of their bin only; a bin is marked exactly when its list is not
//      empty.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "source/system/host/heap_arena.h"

namespace heapcheck {

struct Census {
  size_t inUse = 0;        // chunks
  size_t largestFree = 0;  // the largest chunk a request could get: a free one, or the rest
};

// The chunk size a request of `size` bytes needs.
inline size_t chunkSizeFor(size_t size) {
  const size_t c = (size + HeapArena::kHeader + HeapArena::kAlign - 1) & ~(HeapArena::kAlign - 1);
  return c < HeapArena::kMinChunk ? HeapArena::kMinChunk : c;
}

// "" when the arena keeps every invariant, else which one it breaks and where.
inline std::string check(const HeapArena& a, Census* census = nullptr) {
  auto at = [](const char* what, uintptr_t addr) {
    char buf[96];
    snprintf(buf, sizeof buf, "%s at 0x%lx", what, static_cast<unsigned long>(addr));
    return std::string(buf);
  };
  if (a.Top() < a.Base() || a.Top() > a.Limit()) return at("1: break outside the range", a.Top());
  Census c;
  c.largestFree = a.Limit() - a.Top();
  size_t freeChunks = 0;
  bool belowInUse = true, belowFree = false;
  size_t belowSize = 0;
  for (uintptr_t p = a.Base(); p < a.Top();) {
    const HeapArena::ChunkInfo k = a.ChunkAt(p);
    if (k.size < HeapArena::kMinChunk || k.size % HeapArena::kAlign != 0 || k.size > a.Top() - p)
      return at("1: chunk of a bad size", p);
    if (k.prevInUse != belowInUse) return at("2: wrong below-in-use flag", p);
    if (belowFree && k.prevSize != belowSize) return at("2: prevSize disagrees", p);
    if (!k.inUse && belowFree) return at("3: two free chunks touch", p);
    if (!k.inUse) {
      ++freeChunks;
      if (k.size > c.largestFree) c.largestFree = k.size;
      const int bin = HeapArena::BinOf(k.size);
      int found = 0;
      for (uintptr_t f = a.BinFirst(bin); f; f = a.NextFree(f)) found += f == p;
      if (found != 1) return at("4: free chunk not listed once in its bin", p);
    } else {
      ++c.inUse;
    }
    belowInUse = k.inUse;
    belowFree = !k.inUse;
    belowSize = k.size;
    p += k.size;
  }
  if (belowFree) return at("3: a free chunk touches the break", a.Top());
  size_t listed = 0;
  for (int bin = 0; bin < HeapArena::kBins; ++bin) {
    const uintptr_t first = a.BinFirst(bin);
    if (a.BinMarked(bin) != (first != 0)) return at("4: bin mark disagrees with its list", bin);
    uintptr_t prev = 0;
    for (uintptr_t f = first; f; f = a.NextFree(f)) {
      if (f < a.Base() || f >= a.Top()) return at("4: listed chunk outside the heap", f);
      const HeapArena::ChunkInfo k = a.ChunkAt(f);
      if (k.inUse || HeapArena::BinOf(k.size) != bin) return at("4: wrong chunk on a list", f);
      if (a.PrevFree(f) != prev) return at("4: list not doubly linked", f);
      prev = f;
      if (++listed > freeChunks) return at("4: more listed than free", f);
    }
  }
  if (listed != freeChunks) return at("4: free chunk missing from the lists", listed);
  if (census) *census = c;
  return "";
}

}  // namespace heapcheck
