/* Memory regions and the kernel's date/time record. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

typedef enum {
  MEMREGION_ALL = 0,
  MEMREGION_APPLICATION = 1,
  MEMREGION_SYSTEM = 2,
  MEMREGION_BASE = 3,
} MemRegion;

/* Kernel configuration memory and shared page, read at fixed addresses. */
#define OS_CONFIG_MEM 0x1FF80000u
#define OS_SHARED_PAGE 0x1FF81000u
#define OS_DATETIME_SELECTOR (OS_SHARED_PAGE + 0x00)
#define OS_DATETIME_0 (OS_SHARED_PAGE + 0x20)
#define OS_DATETIME_1 (OS_SHARED_PAGE + 0x40)
#define SYSCLOCK_ARM11 268123480u
#define TICKS_PER_USEC 268.12348

typedef struct {
  u64 date_time;   /* milliseconds since 1900-01-01 00:00 */
  u64 update_tick; /* system tick at which date_time was written */
} datetime_t;

u32 osGetMemRegionSize(MemRegion region);
s64 osGetMemRegionUsed(MemRegion region);
static inline s64 osGetMemRegionFree(MemRegion region) {
  return (s64)osGetMemRegionSize(region) - osGetMemRegionUsed(region);
}

/* A consistent copy of the current date/time record. */
datetime_t getSysTime(void);

QUILL_EXTERN_C_END
