/* Video memory (0x1F000000, 6 MiB): pieces for framebuffers and other GPU data. The
 * allocator keeps its bookkeeping on the general heap and never reads or writes video memory.
 * Not thread-safe: call it from one thread at a time. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* A piece of at least `size` bytes, rounded up to a multiple of the alignment. The
 * alignment is raised to 16 when below; it must be a power of two up to 2^31. NULL when the
 * alignment is bad, `size` is 0, or nothing fits. */
void* vramMemAlign(size_t size, size_t alignment);
/* vramMemAlign(size, 0x80). */
void* vramAlloc(size_t size);
/* Frees the piece that starts at `mem`; any other address (NULL included) is ignored. */
void vramFree(void* mem);

QUILL_EXTERN_C_END
