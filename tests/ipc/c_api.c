/* The IPC headers as a C app uses them: encodings computed by the C compiler, and the service
 * clients called through their C declarations. */
#include <3ds/ipc.h>
#include <3ds/sdmc.h>
#include <3ds/services/fs.h>
#include <3ds/srv.h>

#include "tests/ipc/c_api.h"

void c_encodings(u32 out[C_ENCODING_COUNT]) {
  const u32 words[C_ENCODING_COUNT] = {
      IPC_MakeHeader(0x5, 4, 0),
      IPC_MakeHeader(0x1, 0, 2),
      IPC_MakeHeader(0x802, 7, 2),
      IPC_Desc_CurProcessHandle(),
      IPC_Desc_SharedHandles(1),
      IPC_Desc_MoveHandles(1),
      IPC_Desc_MoveHandles(3),
      IPC_Desc_StaticBuffer(1, 0),
      IPC_Desc_StaticBuffer(0x1000, 2),
      IPC_Desc_Buffer(0x200, IPC_BUFFER_W),
      IPC_Desc_Buffer(0x200, IPC_BUFFER_R),
      IPC_Desc_Buffer(0x10, IPC_BUFFER_RW),
  };
  for (int i = 0; i < C_ENCODING_COUNT; i++) out[i] = words[i];
}

Result c_start_services(Handle* fsSession) {
  Result rc = srvInit();
  if (R_SUCCEEDED(rc)) rc = fsInit();
  if (R_SUCCEEDED(rc)) rc = sdmcInit();
  *fsSession = *fsGetSessionHandle();
  return rc;
}

void c_stop_services(void) {
  sdmcExit();
  fsExit();
  srvExit();
}
