/* Addresses for mapping shared memory blocks (0x10000000, 64 MiB). The allocator hands out
 * whole pages of addresses that nothing backs until the caller maps a block there; its
 * bookkeeping lives on the general heap. Not thread-safe: call it from one thread at a time. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* `size` bytes of addresses rounded up to whole 0x1000-byte pages, page-aligned; NULL when
 * `size` is 0 or nothing fits. */
void* mappableAlloc(size_t size);
/* Frees the piece that starts at `mem`; any other address (NULL included) is ignored. */
void mappableFree(void* mem);

QUILL_EXTERN_C_END
