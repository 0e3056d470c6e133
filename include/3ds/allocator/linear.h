/* GPU-visible ("linear") memory: pieces of the linear heap that start-up reserves, for what
 * the GPU reads, such as framebuffers. The allocator keeps its bookkeeping on the general heap
 * and never reads or writes the memory it hands out. Not thread-safe: call it from one thread
 * at a time. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* A piece of at least `size` bytes, rounded up to a multiple of the alignment. The
 * alignment is raised to 16 when below; it must be a power of two up to 2^31. NULL when the
 * alignment is bad, `size` is 0, or nothing fits. */
void* linearMemAlign(size_t size, size_t alignment);
/* linearMemAlign(size, 0x80). */
void* linearAlloc(size_t size);
/* Frees the piece that starts at `mem`; any other address (NULL included) is ignored. */
void linearFree(void* mem);

QUILL_EXTERN_C_END
