// The application heap's allocator on the host: the part of the C library that the console's
// runtime library keeps between fake_heap_start and fake_heap_end.
//
// Principle of operation. The arena owns one fixed range [base, limit) and hands it out from
// the bottom by moving a break, as the console's break-based allocator does; it never reaches
// past the limit, so a request larger than what is left fails. Memory given back is kept in
// chunks on free lists, merged at once with free neighbours; a free chunk that ends at the
// break moves the break back down. No two free chunks touch, and none touches the break.
//
// Chunk layout (every chunk and every payload is 16-byte aligned):
//
//   +0   prevSize   size of the chunk below; kept only while that chunk is free
//   +8   head       size of this chunk (header included, a multiple of 16, at least 32)
//                   | kInUse (bit 0) | kPrevInUse (bit 1: the chunk below is in use, or none)
//   +16  payload    in use: the caller's bytes; free: the free-list links (next, prev)
//
// Free lists ("bins"): one per chunk size below 1 KiB (exact fit), then four per power of two
// (first fit within the bin, any chunk of a higher bin fits). A bitmap marks the non-empty
// bins, so the search for a fit skips empty ones.
//
// Under AddressSanitizer everything but live payloads is poisoned: headers, free chunks and the
// memory above the break. An access past a piece, before it, or to a piece after it was given
// back (until it is handed out again) is reported as a use of poisoned memory.
//
// Not thread-safe: the caller serialises.
#pragma once

#include <stddef.h>
#include <stdint.h>

class HeapArena {
 public:
  static constexpr size_t kAlign = 16;
  static constexpr size_t kHeader = 16;
  static constexpr size_t kMinChunk = 32;
  static constexpr int kBins = 152;

  // Takes [base, limit) for its own, base rounded up and limit down to 16 bytes.
  void Init(void* base, void* limit);
  bool Ready() const { return base_ != 0; }
  // Whether `p` lies in the arena's range (live or not).
  bool Owns(const void* p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a >= base_ && a < limit_;
  }

  // A piece of at least `size` bytes, or null when what is left above the break and on the
  // free lists cannot hold it.
  void* Allocate(size_t size);
  // The same, aligned to `alignment` (a power of two).
  void* AllocateAligned(size_t alignment, size_t size);
  // Gives a live piece back; false, with nothing changed, when `p` is not one.
  bool Free(void* p);
  // Grows or shrinks a live piece, in place when it can, keeping its bytes. Null when the
  // memory is not there (the piece is left as it was) or `p` is not a live piece (`*bad` set).
  void* Reallocate(void* p, size_t size, bool* bad);
  // Bytes the piece at `p` may use; 0 when `p` is not a live piece.
  size_t UsableSize(const void* p) const;

  // For invariant checkers: the chunks lie back to back from Base() to Top().
  struct ChunkInfo {
    uintptr_t addr;
    size_t size;
    size_t prevSize;
    bool inUse;
    bool prevInUse;
  };
  uintptr_t Base() const { return base_; }
  uintptr_t Top() const { return top_; }
  uintptr_t Limit() const { return limit_; }
  ChunkInfo ChunkAt(uintptr_t addr) const;
  static int BinOf(size_t chunkSize);
  bool BinMarked(int bin) const;
  // The free list of a bin, as chunk addresses: the first, and each one's neighbours.
  uintptr_t BinFirst(int bin) const;
  uintptr_t NextFree(uintptr_t chunk) const;
  uintptr_t PrevFree(uintptr_t chunk) const;

 private:
  struct Chunk;
  Chunk* LivePiece(const void* p) const;
  Chunk* TakeFree(size_t chunkSize);
  Chunk* TakeTop(size_t chunkSize);
  void Split(Chunk* c, size_t chunkSize);
  void Release(Chunk* c);
  void Link(Chunk* c);
  void Unlink(Chunk* c);
  void* Hand(Chunk* c, size_t size);

  uintptr_t base_ = 0;
  uintptr_t limit_ = 0;
  uintptr_t top_ = 0;  // the break: everything from here to the limit is untouched
  Chunk* bins_[kBins] = {};
  uint64_t marked_[(kBins + 63) / 64] = {};
};
