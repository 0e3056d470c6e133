// Memory region sizes and usage, the kernel's versions, and the date and time the kernel
// publishes.
//
// Kernel configuration memory holds the size of memory region n (1 application, 2 system,
// 3 base) as a u32 at 0x1FF8003C + 4n, and the kernel's and FIRM's versions as words at +0x00
// and +0x60 (revision, minor and major in the top three bytes). The kernel's shared page holds two
// copies of the date/time record, at +0x20 and +0x40; the low bit of the word at +0 names the
// current one. The kernel writes the other copy and then flips the bit, so a reader that sees the
// same bit before and after its copy has a consistent record.
#include <3ds/os.h>

#include <string.h>

#include <3ds/services/ptmsysm.h>
#include <3ds/svc.h>

#include "internal.h"

namespace {

constexpr uintptr_t kRegionSizeBase = OS_CONFIG_MEM + 0x3C;
constexpr uintptr_t kKernelVersion = OS_CONFIG_MEM + 0x00;
constexpr uintptr_t kFirmVersion = OS_CONFIG_MEM + 0x60;

// Microseconds from 1900-01-01 to 1970-01-01.
constexpr u64 kUsFrom1900To1970 = 2208988800000000ULL;

u32 loadWord(uintptr_t address) {
  return __atomic_load_n(reinterpret_cast<const u32*>(address), __ATOMIC_RELAXED);
}

u32 currentSelector() {
  return __atomic_load_n(reinterpret_cast<const u32*>(OS_DATETIME_SELECTOR), __ATOMIC_ACQUIRE) & 1;
}

double u64ToDouble(u64 value) {
  return static_cast<double>(static_cast<u32>(value >> 32)) * 4294967296.0 +
         static_cast<double>(static_cast<u32>(value));
}

// Truncating conversions that saturate out-of-range values, as the console's VFP does, rather
// than leave them undefined.
u32 truncateToU32(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<u32>(value);
}

s32 truncateToS32(double value) {
  if (value != value) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<s32>(value);
}

}  // namespace

extern "C" {

u32 osGetMemRegionSize(MemRegion region) {
  if (region == MEMREGION_ALL) {
    return osGetMemRegionSize(MEMREGION_APPLICATION) + osGetMemRegionSize(MEMREGION_SYSTEM) +
           osGetMemRegionSize(MEMREGION_BASE);
  }
  return loadWord(kRegionSizeBase + 4 * static_cast<uintptr_t>(region));
}

s64 osGetMemRegionUsed(MemRegion region) {
  s64 used = 0;
  svcGetSystemInfo(&used, 0, region);
  return used;
}

datetime_t getSysTime(void) {
  u32 selector = currentSelector();
  for (;;) {
    uintptr_t record = selector == 0 ? OS_DATETIME_0 : OS_DATETIME_1;
    u32 words[4];
    for (uintptr_t i = 0; i < 4; i++) words[i] = loadWord(record + 4 * i);
    __dmb();  // the copy is complete before the selector is read again
    u32 again = currentSelector();
    if (again == selector) {
      datetime_t copy;
      memcpy(&copy, words, sizeof copy);
      return copy;
    }
    selector = again;
  }
}

u64 osGetTime(void) {
  datetime_t record = getSysTime();
  u64 elapsed = svcGetSystemTick() - record.update_tick;
  return record.date_time + static_cast<u64>(u64ToDouble(elapsed) / TICKS_PER_MSEC);
}

u32 osGetKernelVersion(void) {
  return loadWord(kKernelVersion);
}

u32 osGetFirmVersion(void) {
  return loadWord(kFirmVersion);
}

int __quillrt_gtod(struct _reent* ptr, struct timeval* tp, struct timezone* tz) {
  if (tp != nullptr) timeOfDayFromRecord(getSysTime(), svcGetSystemTick(), tp);
  if (tz != nullptr) {
    tz->tz_minuteswest = 0;
    tz->tz_dsttime = 0;
  }
  return 0;
}

// Weak so that an app's own definition replaces it (it lives here, beside the one function
// that reads it, so linking that function always brings a definition).
__attribute__((weak)) bool __vexo_speedup = false;

void __vexo_speedup_config(void) {
  constexpr u8 kNormal = 0, kFastWithCache = 3;
  if (R_FAILED(ptmSysmInit())) return;
  PTMSYSM_ConfigureNew3DSCPU(__vexo_speedup ? kFastWithCache : kNormal);
  ptmSysmExit();
}

void osSetSpeedupEnable(bool enable) {
  __vexo_speedup = enable;
  __vexo_speedup_config();
}

}  // extern "C"

void timeOfDayFromRecord(const datetime_t& record, u64 now, struct timeval* tp) {
  u64 elapsed = now - record.update_tick;
  u32 offset = truncateToU32(u64ToDouble(elapsed) / TICKS_PER_USEC);
  u64 us = record.date_time * 1000 - kUsFrom1900To1970 + offset;
  s32 seconds = truncateToS32(u64ToDouble(us) / 1000000.0);
  tp->tv_sec = seconds;
  tp->tv_usec = static_cast<s32>(static_cast<u32>(us) - static_cast<u32>(seconds) * 1000000u);
}
