/* Entry points of c_api.c, the part of the tests built as C. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

#define C_ENCODING_COUNT 12

void c_encodings(u32 out[C_ENCODING_COUNT]);
/* srvInit, fsInit and sdmcInit; *fsSession receives the file-system session they left open. */
Result c_start_services(Handle* fsSession);
/* sdmcExit, fsExit and srvExit. */
void c_stop_services(void);

QUILL_EXTERN_C_END
