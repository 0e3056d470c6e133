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
#define TICKS_PER_MSEC 268123.480

/* Kernel and system versions as one word: major, minor and revision in the top three bytes,
 * as configuration memory holds them (kernel version at 0x1FF80000, FIRM's at 0x1FF80060). */
#define SYSTEM_VERSION(major, minor, revision) \
  (((u32)(major) << 24) | ((u32)(minor) << 16) | ((u32)(revision) << 8))
#define GET_VERSION_MAJOR(version) ((version) >> 24)
#define GET_VERSION_MINOR(version) (((version) >> 16) & 0xFF)
#define GET_VERSION_REVISION(version) (((version) >> 8) & 0xFF)

/* Measures time in system ticks: Start, then Update at each point to measure to; Read gives
 * the milliseconds between the last two points. */
typedef struct {
  u64 elapsed;   /* ticks between the last two points */
  u64 reference; /* tick of the last point */
} TickCounter;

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
/* Milliseconds since 1 January 1900, 00:00, from the kernel's date/time record and the
 * ticks since it was written. */
u64 osGetTime(void);

void osTickCounterStart(TickCounter* counter);
void osTickCounterUpdate(TickCounter* counter);
double osTickCounterRead(const TickCounter* counter);

u32 osGetKernelVersion(void);
u32 osGetFirmVersion(void);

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
/* Sets the app's choice of the faster CPU setting at run time and sends it at once. */
void osSetSpeedupEnable(bool enable);

QUILL_EXTERN_C_END
