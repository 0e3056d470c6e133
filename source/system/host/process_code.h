// The process's own code and data inside the host executable, as the linker collected them
// (process_image.ld): the runtime's objects and the app's. The loader restores their writable
// data before every process, as a loader loads a fresh image; their constructors and
// destructors run inside the process, where start-up and exit run them on the console.
#pragma once

#include <stddef.h>

// Whether `code` (a return address) lies in the process's own code.
bool isProcessCode(const void* code);

// The constructors of the process's objects, in link order (start-up, after __appInit).
void runProcessConstructors();
// What the process registered to run at exit, last first (exit, and returning from main).
void runProcessAtExit();
// Its objects' destructors (the exit sequence, before __appExit).
void runProcessDestructors();

// The allocation functions behind malloc and free (and C++'s new and delete): a piece from the
// application heap when `caller` is the process's code and the process has a heap, from the
// host's heap otherwise; freeing gives a piece back to whichever handed it out.
void* processAwareAllocate(const void* caller, size_t alignment, size_t size);
void processAwareFree(void* p);

// Exit is about to give the application heap back: from here on the process allocates from
// nothing.
void closeApplicationHeap();
