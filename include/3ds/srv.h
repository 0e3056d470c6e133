/* The service manager client: one session to the "srv:" port, shared by the whole process,
 * through which every other service client gets its session. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Opens and registers the session on the first call; later calls only count. */
Result srvInit(void);
/* Releases one srvInit; the last one closes the session. */
void srvExit(void);
/* The session handle (0 while closed). */
Handle* srvGetSessionHandle(void);

/* Registers this process with the service manager (RegisterClient). */
Result srvRegisterClient(void);
/* Asks the service manager for a session to `name` (GetServiceHandle). Unless the kernel call
 * fails, *out (when out is not null) receives the reply's handle word even when the service
 * refuses, and must then not be used. */
Result srvGetServiceHandleDirect(Handle* out, const char* name);
/* A session to `name`: a duplicate of the handle the loader handed over under that name, or
 * else one from the service manager. */
Result srvGetServiceHandle(Handle* out, const char* name);

QUILL_EXTERN_C_END
