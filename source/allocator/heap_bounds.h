// The linear heap that start-up reserves: its base address and length in bytes. Both stay 0
// until start-up has run.
#pragma once

#include <3ds/types.h>

extern "C" {
extern u32 __vexo_linear_heap;
extern u32 __vexo_linear_heap_size;
}
