/* The SD card device: keeps the SD card archive open while the app runs. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Starts the file-system client and opens the SD card archive; a second call does nothing.
 * Fails, with nothing left open, when the runtime library's device table has no free slot or
 * holds a device named "sdmc" already. */
Result sdmcInit(void);
/* Closes the SD card archive and releases the file-system client. */
Result sdmcExit(void);

QUILL_EXTERN_C_END
