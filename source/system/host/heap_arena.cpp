#include "system/host/heap_arena.h"

// gcc says __SANITIZE_ADDRESS__, clang __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_POISONS 1
#endif
#endif

#if defined(ARENA_POISONS)
#include <sanitizer/asan_interface.h>
#endif

// Headers and free chunks stay poisoned under AddressSanitizer, so the arena itself reads and
// writes them uninstrumented.
#define ARENA_CODE __attribute__((no_sanitize("address")))

namespace {

constexpr uint64_t kInUse = 1;
constexpr uint64_t kPrevInUse = 2;
constexpr uint64_t kFlags = kInUse | kPrevInUse;
constexpr size_t kSmallLimit = 1024;

void Poison(uintptr_t addr, size_t size) {
#if defined(ARENA_POISONS)
  __asan_poison_memory_region(reinterpret_cast<void*>(addr), size);
#else
  (void)addr;
  (void)size;
#endif
}

void Unpoison(uintptr_t addr, size_t size) {
#if defined(ARENA_POISONS)
  __asan_unpoison_memory_region(reinterpret_cast<void*>(addr), size);
#else
  (void)addr;
  (void)size;
#endif
}

ARENA_CODE void CopyBytes(uintptr_t to, uintptr_t from, size_t n) {
  auto* d = reinterpret_cast<unsigned char*>(to);
  auto* s = reinterpret_cast<const unsigned char*>(from);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

// The chunk that holds `size` bytes of payload; 0 when no chunk can.
size_t ChunkSizeFor(size_t size) {
  if (size > SIZE_MAX / 2) return 0;
  const size_t c = (size + HeapArena::kHeader + HeapArena::kAlign - 1) & ~(HeapArena::kAlign - 1);
  return c < HeapArena::kMinChunk ? HeapArena::kMinChunk : c;
}

}  // namespace

struct HeapArena::Chunk {
  uint64_t prevSize;
  uint64_t head;
  Chunk* next;  // free chunks only
  Chunk* prev;

  ARENA_CODE size_t Size() const { return static_cast<size_t>(head & ~kFlags); }
  ARENA_CODE bool InUse() const { return (head & kInUse) != 0; }
  ARENA_CODE bool PrevInUse() const { return (head & kPrevInUse) != 0; }
  uintptr_t Addr() const { return reinterpret_cast<uintptr_t>(this); }
  uintptr_t Payload() const { return Addr() + kHeader; }
  ARENA_CODE Chunk* Above() const { return At(Addr() + Size()); }
  static Chunk* At(uintptr_t a) { return reinterpret_cast<Chunk*>(a); }
};

int HeapArena::BinOf(size_t chunkSize) {
  if (chunkSize < kSmallLimit) return static_cast<int>(chunkSize / kAlign);
  int log2 = 63 - __builtin_clzll(chunkSize);
  if (log2 > 31) return kBins - 1;
  const int sub = static_cast<int>((chunkSize >> (log2 - 2)) & 3);
  return 64 + (log2 - 10) * 4 + sub;
}

bool HeapArena::BinMarked(int bin) const {
  return (marked_[bin / 64] >> (bin % 64)) & 1;
}

ARENA_CODE void HeapArena::Init(void* base, void* limit) {
  base_ = (reinterpret_cast<uintptr_t>(base) + kAlign - 1) & ~(kAlign - 1);
  limit_ = reinterpret_cast<uintptr_t>(limit) & ~(kAlign - 1);
  if (limit_ < base_) limit_ = base_;
  top_ = base_;
  for (Chunk*& b : bins_) b = nullptr;
  for (uint64_t& m : marked_) m = 0;
  Poison(base_, limit_ - base_);
}

ARENA_CODE void HeapArena::Link(Chunk* c) {
  const int bin = BinOf(c->Size());
  c->prev = nullptr;
  c->next = bins_[bin];
  if (c->next) c->next->prev = c;
  bins_[bin] = c;
  marked_[bin / 64] |= uint64_t{1} << (bin % 64);
}

ARENA_CODE void HeapArena::Unlink(Chunk* c) {
  const int bin = BinOf(c->Size());
  if (c->prev) {
    c->prev->next = c->next;
  } else {
    bins_[bin] = c->next;
    if (!c->next) marked_[bin / 64] &= ~(uint64_t{1} << (bin % 64));
  }
  if (c->next) c->next->prev = c->prev;
}

// Cuts `c` (in use, or about to be) down to `chunkSize`; a remainder big enough to be a chunk
// is given back.
ARENA_CODE void HeapArena::Split(Chunk* c, size_t chunkSize) {
  const size_t rest = c->Size() - chunkSize;
  if (rest < kMinChunk) return;
  c->head = chunkSize | (c->head & kFlags);
  Chunk* r = c->Above();
  r->head = rest | kInUse | kPrevInUse;
  Release(r);
}

// Gives back the in-use chunk `c`: merges it with a free neighbour on either side, and with
// the break when it ends there.
ARENA_CODE void HeapArena::Release(Chunk* c) {
  // A header left behind inside a merged chunk must not pass for a live piece later.
  c->head &= ~kInUse;
  size_t size = c->Size();
  if (!c->PrevInUse()) {
    Chunk* below = Chunk::At(c->Addr() - c->prevSize);
    Unlink(below);
    size += below->Size();
    c = below;
  }
  Chunk* above = Chunk::At(c->Addr() + size);
  if (above->Addr() == top_) {
    top_ = c->Addr();
    return;
  }
  if (!above->InUse()) {
    Unlink(above);
    size += above->Size();
  }
  // Whatever was below is in use now: free chunks never touch.
  c->head = size | kPrevInUse;
  Chunk* next = c->Above();
  next->prevSize = size;
  next->head &= ~kPrevInUse;
  Link(c);
}

ARENA_CODE HeapArena::Chunk* HeapArena::TakeFree(size_t chunkSize) {
  int bin = BinOf(chunkSize);
  for (int word = bin / 64; word < static_cast<int>(sizeof marked_ / sizeof marked_[0]); ++word) {
    uint64_t bits = marked_[word];
    if (word == bin / 64) bits &= ~uint64_t{0} << (bin % 64);
    while (bits != 0) {
      const int b = word * 64 + __builtin_ctzll(bits);
      bits &= bits - 1;
      for (Chunk* c = bins_[b]; c; c = c->next) {
        if (c->Size() < chunkSize) continue;
        Unlink(c);
        c->head |= kInUse;
        c->Above()->head |= kPrevInUse;
        Split(c, chunkSize);
        return c;
      }
    }
  }
  return nullptr;
}

ARENA_CODE HeapArena::Chunk* HeapArena::TakeTop(size_t chunkSize) {
  if (limit_ - top_ < chunkSize) return nullptr;
  Chunk* c = Chunk::At(top_);
  // The chunk below the break is always in use (free ones merge into the break).
  c->head = chunkSize | kInUse | kPrevInUse;
  top_ += chunkSize;
  return c;
}

void* HeapArena::Hand(Chunk* c, size_t size) {
  Unpoison(c->Payload(), size);
  return reinterpret_cast<void*>(c->Payload());
}

ARENA_CODE void* HeapArena::Allocate(size_t size) {
  const size_t chunkSize = ChunkSizeFor(size);
  if (chunkSize == 0 || chunkSize > limit_ - base_) return nullptr;
  Chunk* c = TakeFree(chunkSize);
  if (!c) c = TakeTop(chunkSize);
  return c ? Hand(c, size) : nullptr;
}

ARENA_CODE void* HeapArena::AllocateAligned(size_t alignment, size_t size) {
  if (alignment <= kAlign) return Allocate(size);
  const size_t chunkSize = ChunkSizeFor(size);
  if (chunkSize == 0 || alignment > limit_ - base_) return nullptr;
  // Room to move the payload up to the alignment and still leave a whole chunk below it.
  const size_t want = chunkSize + alignment + kMinChunk;
  if (want > limit_ - base_) return nullptr;
  Chunk* c = TakeFree(want);
  if (!c) c = TakeTop(want);
  if (!c) return nullptr;
  uintptr_t payload = (c->Payload() + alignment - 1) & ~(alignment - 1);
  if (payload != c->Payload()) {
    if (payload - c->Payload() < kMinChunk) payload += alignment;
    // The bytes below the aligned payload become a chunk of their own and are given back.
    const size_t lead = payload - c->Payload();
    Chunk* aligned = Chunk::At(payload - kHeader);
    aligned->head = (c->Size() - lead) | kInUse | kPrevInUse;
    c->head = lead | (c->head & kFlags);
    Release(c);
    c = aligned;
  }
  Split(c, chunkSize);
  return Hand(c, size);
}

ARENA_CODE HeapArena::Chunk* HeapArena::LivePiece(const void* p) const {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a % kAlign != 0 || a < base_ + kHeader || a >= top_) return nullptr;
  Chunk* c = Chunk::At(a - kHeader);
  const size_t size = c->Size();
  if (!c->InUse() || size < kMinChunk || size % kAlign != 0 || size > top_ - c->Addr())
    return nullptr;
  // A piece that ends below the break has an in-use neighbour record above it that agrees.
  if (c->Addr() + size != top_ && !c->Above()->PrevInUse()) return nullptr;
  return c;
}

ARENA_CODE bool HeapArena::Free(void* p) {
  Chunk* c = LivePiece(p);
  if (!c) return false;
  Poison(c->Payload(), c->Size() - kHeader);
  Release(c);
  return true;
}

ARENA_CODE size_t HeapArena::UsableSize(const void* p) const {
  Chunk* c = LivePiece(p);
  return c ? c->Size() - kHeader : 0;
}

ARENA_CODE void* HeapArena::Reallocate(void* p, size_t size, bool* bad) {
  *bad = false;
  if (!p) return Allocate(size);
  Chunk* c = LivePiece(p);
  if (!c) {
    *bad = true;
    return nullptr;
  }
  const size_t chunkSize = ChunkSizeFor(size);
  if (chunkSize == 0) return nullptr;
  const size_t have = c->Size();
  if (chunkSize > have) {
    Chunk* above = c->Above();
    if (above->Addr() == top_ && limit_ - c->Addr() >= chunkSize) {
      top_ = c->Addr() + chunkSize;
      c->head = chunkSize | (c->head & kFlags);
    } else if (above->Addr() != top_ && !above->InUse() && have + above->Size() >= chunkSize) {
      Unlink(above);
      c->head = (have + above->Size()) | (c->head & kFlags);
      c->Above()->head |= kPrevInUse;
    } else {
      void* q = Allocate(size);
      if (!q) return nullptr;
      CopyBytes(reinterpret_cast<uintptr_t>(q), c->Payload(), have - kHeader);
      Free(p);
      return q;
    }
  }
  // The whole old payload goes back to poisoned; the piece's new bytes come out again.
  Poison(c->Payload(), c->Size() - kHeader);
  Split(c, chunkSize);
  return Hand(c, size);
}

ARENA_CODE HeapArena::ChunkInfo HeapArena::ChunkAt(uintptr_t addr) const {
  const Chunk* c = Chunk::At(addr);
  return {addr, c->Size(), static_cast<size_t>(c->prevSize), c->InUse(), c->PrevInUse()};
}

ARENA_CODE uintptr_t HeapArena::BinFirst(int bin) const {
  return reinterpret_cast<uintptr_t>(bins_[bin]);
}

ARENA_CODE uintptr_t HeapArena::NextFree(uintptr_t chunk) const {
  return reinterpret_cast<uintptr_t>(Chunk::At(chunk)->next);
}

ARENA_CODE uintptr_t HeapArena::PrevFree(uintptr_t chunk) const {
  return reinterpret_cast<uintptr_t>(Chunk::At(chunk)->prev);
}
