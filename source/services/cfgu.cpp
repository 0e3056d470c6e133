// The configuration service client: a session kept while the app counts on it.
#include <3ds/services/cfgu.h>

#include <3ds/srv.h>
#include <3ds/svc.h>

#include "services/ipc_command.h"
#include "services/service_session.h"

namespace {

// Asks the configuration service for console settings. The queries send on the session's handle,
// so they belong between cfguInit and cfguExit. Those that return a single value copy it from
// reply word 2 only when the command succeeded; otherwise the output keeps what it held.
service_session::Session cfgu{"cfg:u"};

}  // namespace

extern "C" {

Result cfguInit(void) {
  return cfgu.open();
}

void cfguExit(void) {
  cfgu.close();
}

// The size goes out twice, as a parameter and as the length of the buffer the service writes into,
// so outData needs room for that many bytes.
Result CFGU_GetConfigInfoBlk2(u32 size, u32 blkID, void* outData) {
  return ipc::send<0x00010082>(cfgu.handle, size, blkID, ipc::Buffer{outData, size, IPC_BUFFER_W})
      .result();
}

Result CFGU_SecureInfoGetRegion(u8* region) {
  return ipc::send<0x00020000>(cfgu.handle).copyOnSuccess(ipc::out(2, region));
}

Result CFGU_GetRegionCanadaUSA(u8* value) {
  return ipc::send<0x00040000>(cfgu.handle).copyOnSuccess(ipc::out(2, value));
}

Result CFGU_GetSystemModel(u8* model) {
  return ipc::send<0x00050000>(cfgu.handle).copyOnSuccess(ipc::out(2, model));
}

Result CFGU_GetModelNintendo2DS(u8* value) {
  return ipc::send<0x00060000>(cfgu.handle).copyOnSuccess(ipc::out(2, value));
}

Result CFGU_GetCountryCodeString(u16 code, u16* string) {
  return ipc::send<0x00090040>(cfgu.handle, code).copyOnSuccess(ipc::out(2, string));
}

Result CFGU_GetCountryCodeID(u16 string, u16* code) {
  return ipc::send<0x000A0040>(cfgu.handle, string).copyOnSuccess(ipc::out(2, code));
}

Result CFGU_GetSystemLanguage(u8* language) {
  return CFGU_GetConfigInfoBlk2(1, CFG_BLOCK_LANGUAGE, language);
}

}  // extern "C"
