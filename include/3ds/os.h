/* Memory regions, the kernel's date/time record, and the device state on its shared page. */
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
#define OS_WIFI_STRENGTH (OS_SHARED_PAGE + 0x66)
#define OS_3D_SLIDER_STATE (OS_SHARED_PAGE + 0x80)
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

/* The 3D slider's position as the kernel keeps it on the shared page: 0.0 with the slider
 * down (no depth) to 1.0 at the top. */
float osGet3DSliderState(void);
/* The Wi-Fi signal as the kernel keeps it on the shared page: 0 (none) to 3 bars. */
u8 osGetWifiStrength(void);

/* The app's choice of the New 3DS's faster CPU setting. The runtime's own definition is
 * false; an app that wants the speed-up defines `bool __vexo_speedup = true;`, which takes
 * its place at link time. */
extern bool __vexo_speedup;
/* Sends the CPU setting the app chose (3 with __vexo_speedup, else 0) to the power service,
 * on every model; the applet manager calls it each time the app becomes the running one. */
void __vexo_speedup_config(void);

QUILL_EXTERN_C_END
