/* The few machine facts the runtime needs inline: the thread's local storage page and
 * exclusive access to a word. Each target keeps its version in one file. */
#pragma once

#if defined(__arm__)
#include <3ds/arch/arm.h>
#else
#include <3ds/arch/host.h>
#endif
