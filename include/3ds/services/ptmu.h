/* The power service client, user side ("ptm:u"): the battery, the charger, the lid and the
 * pedometer. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Opens the session on the first call; later calls only count. */
Result ptmuInit(void);
/* Releases one ptmuInit; the last one closes the session. */
void ptmuExit(void);

/* Each stores its answer where its pointer points only when the service answered with
 * success. */
/* 1 while the lid is open, 0 while it is closed. */
Result PTMU_GetShellState(u8* out);
/* The battery in bars, 0 (empty) to 5 (full). */
Result PTMU_GetBatteryLevel(u8* out);
/* 1 while the battery charges. */
Result PTMU_GetBatteryChargeState(u8* out);
/* 1 while the charger is plugged in. */
Result PTMU_GetAdapterState(u8* out);
/* 1 while the pedometer counts steps. */
Result PTMU_GetPedometerState(u8* out);
/* The steps the pedometer counted. */
Result PTMU_GetTotalStepCount(u32* steps);

QUILL_EXTERN_C_END
