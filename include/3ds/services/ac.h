/* The network status client ("ac:u"): whether the console is connected to the internet. The
 * public notes give these two commands no headers; the ones used (GetStatus 0x000C0000,
 * GetWifiStatus 0x000D0000) are this runtime's choice, served the same by its simulator. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Opens the session on the first call; later calls only count. */
Result acInit(void);
/* Releases one acInit; the last one closes the session. */
void acExit(void);

/* 0 while not connected; connected, 1 on the older models and 2 on the New ones. Stored only
 * when the service answered with success. */
Result ACU_GetWifiStatus(u32* out);
/* 3 while connected to the internet, 1 while not. Stored only on success. */
Result ACU_GetStatus(u32* out);

QUILL_EXTERN_C_END
