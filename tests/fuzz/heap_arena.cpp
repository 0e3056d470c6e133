// The application heap's arena under arbitrary sequences of allocations, aligned allocations,
// reallocations, frees and frees of what is no live piece, with the invariant checker as the
// oracle after every step, the bytes of every live piece checked, and a failed request allowed
// only when nothing left could hold it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "tests/process/heap_invariants.h"

namespace {

alignas(64) unsigned char gRegion[1 << 18];

struct Piece {
  unsigned char* p;
  size_t size;
  unsigned char fill;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
  size_t word() { return byte() | byte() << 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

[[noreturn]] void fail(const char* what, const std::string& detail) {
  fprintf(stderr, "heap arena: %s %s\n", what, detail.c_str());
  abort();
}

void expectIntact(const Piece& piece) {
  for (size_t i = 0; i < piece.size; ++i) {
    if (piece.p[i] != piece.fill) fail("a live piece changed", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HeapArena arena;
  Input in(data, size);
  // The range's size varies too, so the limit is met in every shape.
  const size_t span = 4096 + (in.word() * 4) % (sizeof gRegion - 4096);
  arena.Init(gRegion, gRegion + span);
  std::vector<Piece> live;
  unsigned char fill = 1;
  while (!in.empty()) {
    const unsigned op = in.byte() % 6;
    const size_t request = in.byte() & 1 ? in.word() : in.byte();
    if (op <= 1 || live.empty()) {
      const size_t alignment = op == 1 ? size_t{32} << (in.byte() % 8) : 0;
      auto* p = static_cast<unsigned char*>(alignment ? arena.AllocateAligned(alignment, request)
                                                      : arena.Allocate(request));
      heapcheck::Census census;
      if (std::string why = heapcheck::check(arena, &census); !why.empty()) fail("broken:", why);
      if (!p) {
        const size_t needed =
            heapcheck::chunkSizeFor(request) + (alignment ? alignment + HeapArena::kMinChunk : 0);
        if (needed <= census.largestFree) fail("refused a request that fits", "");
        continue;
      }
      if (alignment && reinterpret_cast<uintptr_t>(p) % alignment != 0) fail("misaligned", "");
      memset(p, fill, request);
      live.push_back({p, request, fill++});
      continue;
    }
    const size_t index = in.byte() % live.size();
    const Piece piece = live[index];
    expectIntact(piece);
    if (op == 2 || op == 3) {
      live.erase(live.begin() + static_cast<long>(index));
      if (!arena.Free(piece.p)) fail("refused a live piece", "");
      // Given back twice, or from inside (past its first 16 bytes, so that the address cannot
      // be the next piece's): refused, and nothing changes.
      if (op == 3 && arena.Free(piece.p)) fail("took back twice", "");
      if (op == 3 && piece.size >= 32 && arena.Free(piece.p + 16)) fail("took back inside", "");
    } else if (op == 4) {
      bool bad = false;
      auto* q = static_cast<unsigned char*>(arena.Reallocate(piece.p, request, &bad));
      if (bad) fail("refused a live piece", "");
      if (q) {
        Piece grown{q, request < piece.size ? request : piece.size, piece.fill};
        expectIntact(grown);
        memset(q, fill, request);
        live[index] = {q, request, fill++};
      }
    } else if (arena.UsableSize(piece.p) < piece.size) {
      fail("usable size below the request", "");
    }
    heapcheck::Census census;
    if (std::string why = heapcheck::check(arena, &census); !why.empty()) fail("broken:", why);
    if (census.inUse != live.size()) fail("in-use chunks and live pieces differ", "");
  }
  return 0;
}
