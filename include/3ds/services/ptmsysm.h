/* The power service client ("ptm:sysm"), as far as the CPU speed-up needs it. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Opens the session on the first call; later calls only count. */
Result ptmSysmInit(void);
/* Releases one ptmSysmInit; the last one closes the session. */
void ptmSysmExit(void);

/* ConfigureNew3DSCPU: 0 the normal clock, 3 the faster clock with the extra cache. */
Result PTMSYSM_ConfigureNew3DSCPU(u8 value);

QUILL_EXTERN_C_END
