/* The free space of one fixed address range: an address-ordered, doubly linked list of free
 * blocks, served first-fit with power-of-two alignment. The pool never reads or writes the
 * memory it manages (it may be video memory, or addresses not even mapped yet); its records
 * come from the general heap. Not thread-safe.
 *
 * Beside the list, the same blocks form an index: a red-black tree in address order in which
 * every block also records the largest size in its subtree. First fit descends it to the
 * lowest block large enough, and a free descends it to its place, so neither walks the list;
 * the list keeps each block's neighbours at hand. The list operations below keep both.
 *
 * Records the pool lets go of are kept on a short list of spares and handed out again before
 * the heap is asked, so that steady use of a pool makes no heap calls; the address map of an
 * allocator takes its nodes, which fit in a block's record, from the same list.
 *
 * Invariants kept by Allocate and Deallocate: blocks are in strictly ascending address
 * order, never overlap, never touch (a block ends below the next one's base), and none is
 * empty; the index holds exactly the list's blocks, in the same order. C++ only. */
#pragma once

#include <3ds/types.h>
#include <3ds/util/rbtree.h>

#ifdef __cplusplus

/* One piece handed out by a pool. */
struct MemChunk {
  u8* addr;
  u32 size; /* may exceed the request: rounded up, and enlarged by a tail the pool absorbed */
};

/* One free range of a pool. */
struct MemBlock {
  MemBlock* prev; /* lower addresses; null for the first block */
  MemBlock* next; /* higher addresses; null for the last block */
  u8* base;
  u32 size;
  rbtree_node_t indexNode; /* the block's place in its pool's index */
  u32 largest;             /* the largest size among this block and those below it there */

  /* A record from the general heap with no neighbours, or null when the heap has none. */
  static MemBlock* Create(u8* base, u32 size);
  /* The block whose index node `node` is. */
  static MemBlock* OfIndexNode(const rbtree_node_t* node);
  /* The index's order: by base address. */
  static int CompareBases(const rbtree_node_t* lhs, const rbtree_node_t* rhs);
};

struct MemPool {
  MemBlock* first = nullptr; /* null when the pool holds no free block */
  MemBlock* last = nullptr;
  rbtree_t index = {nullptr, MemBlock::CompareBases, 0}; /* the blocks again, see above */
  void* spares = nullptr; /* records kept for reuse, each linking the next in its first word */
  u32 spareCount = 0;

  /* True while the pool holds a free block (false both before set-up and when full). */
  bool Ready() const { return first != nullptr; }

  /* A record of sizeof(MemBlock) bytes: a spare, else one from the general heap; null when
   * the heap has none. */
  void* TakeRecord();
  /* Keeps `record` (from TakeRecord or MemBlock::Create) as a spare, or returns it to the
   * general heap when enough are kept. */
  void GiveBackRecord(void* record);
  /* Returns every spare record to the general heap. */
  void ReleaseSpareRecords();
  /* A block with no neighbours in a record from TakeRecord, or null. */
  MemBlock* NewBlock(u8* base, u32 size);

  void AddBlock(MemBlock* blk);
  /* Unlinks `b` and gives its record back (GiveBackRecord). */
  void DelBlock(MemBlock* b);
  void InsertBefore(MemBlock* b, MemBlock* p);
  void InsertAfter(MemBlock* b, MemBlock* n);
  /* Merges into `b` every following block that touches it. */
  void CoalesceRight(MemBlock* b);

  /* First fit of `size` bytes, rounded up to a multiple of 2^align, at an address aligned to
   * 2^align (align 1 to 31). False, with the pool unchanged, for a bad alignment, a size of
   * 0, a size whose rounding would overflow, or when no block fits. */
  bool Allocate(MemChunk& chunk, u32 size, int align);
  /* Gives a chunk back, merging it with the blocks it touches. A chunk that is empty, wraps
   * around the address space, or overlaps free space cannot have been handed out and is
   * ignored. */
  void Deallocate(const MemChunk& chunk);
  /* The same, for a caller that has found `above`, the first block whose base lies above the
   * chunk's address (null when none does), on its own way down the index. */
  void Deallocate(const MemChunk& chunk, MemBlock* above);
  /* The first block whose base lies above `addr`, or null. */
  MemBlock* FirstAbove(uintptr_t addr) const;
};

#endif
