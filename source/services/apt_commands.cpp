// The applet manager's commands, one request each on the session in aptuHandle. The caller
// holds the session (aptOpenSession); outputs are copied whenever the request was delivered,
// whatever the service answered.
#include <3ds/services/apt.h>

#include "services/apt_internal.h"
#include "services/ipc_command.h"

namespace {

// The three commands that carry a parameter block and a handle share their words.
template <u32 Header>
Result sendParamBlock(const u8* param, size_t paramSize, Handle handle) {
  // The size goes out twice, as a plain word and in the buffer's descriptor. Header 0x00240044,
  // for example, is command 0x24 with one plain word (0x40 >> 6) and four descriptor words (0x44 &
  // 0x3F): two for the handle, two for the buffer.
  const u32 size = static_cast<u32>(paramSize);
  return ipc::send<Header>(aptuHandle, size, ipc::SharedHandle{handle},
                           ipc::StaticBuffer{param, size, 0})
      .result();
}

}  // namespace

extern "C" {

// Word 5 is copied from a refused reply too, so the caller must not close lockHandle after a
// failure; aptInit zeroes it before its clean-up.
Result APT_GetLockHandle(u16 flags, Handle* lockHandle) {
  return ipc::send<0x00010040>(aptuHandle, u32{flags}).copyAlways(ipc::out(5, lockHandle));
}

// One descriptor in word 2 covers both handles, which is why they sit in words 3 and 4. They mean
// nothing after a failure.
Result APT_Initialize(NS_APPID appId, Handle* eventHandle1, Handle* eventHandle2) {
  return ipc::send<0x00020080>(aptuHandle, appId, u32{0})
      .copyAlways(ipc::out(3, eventHandle1), ipc::out(4, eventHandle2));
}

Result APT_Enable(u32 a) {
  return ipc::send<0x00030040>(aptuHandle, a).result();
}

Result APT_Finalize(NS_APPID appId) {
  return ipc::send<0x00040040>(aptuHandle, appId).result();
}

Result APT_GetAppletManInfo(u8 inval, u8* outval8, u32* outval32, NS_APPID* menu_appid,
                            NS_APPID* active_appid) {
  // The ids travel in the low 16 bits of their words.
  u16 menu = 0, active = 0;
  const ipc::Reply reply = ipc::send<0x00050040>(aptuHandle, u32{inval});
  const Result rc = reply.copyAlways(ipc::out(2, outval8), ipc::out(3, outval32),
                                     ipc::out(4, &menu), ipc::out(5, &active));
  // Without this check a request that never arrived would overwrite the caller's ids with the
  // zeros set above.
  if (reply.delivered()) {
    if (menu_appid != nullptr) *menu_appid = static_cast<NS_APPID>(menu);
    if (active_appid != nullptr) *active_appid = static_cast<NS_APPID>(active);
  }
  return rc;
}

Result APT_InquireNotification(u32 appID, APT_Signal* signalType) {
  u8 signal = 0;
  const ipc::Reply reply = ipc::send<0x000B0040>(aptuHandle, appID);
  const Result rc = reply.copyAlways(ipc::out(2, &signal));
  // A refused command stores a signal as well, so the result has to be checked before acting on
  // it, as __handle_notification does.
  if (reply.delivered() && signalType != nullptr) *signalType = static_cast<APT_Signal>(signal);
  return rc;
}

Result APT_SendParameter(NS_APPID src_appID, NS_APPID dst_appID, u32 bufferSize, u32* buffer,
                         Handle paramhandle, u8 signalType) {
  // The signal goes before the size, the reverse of the parameter order. 0x0104 counts four plain
  // words and four descriptor words.
  return ipc::send<0x000C0104>(aptuHandle, src_appID, dst_appID, u32{signalType}, bufferSize,
                               ipc::SharedHandle{paramhandle},
                               ipc::StaticBuffer{buffer, bufferSize, 0})
      .result();
}

Result APT_ReceiveParameter(NS_APPID appID, u32 bufferSize, u32* buffer, u32* actualSize,
                            u8* signalType) {
  // The receive buffer adds no words to the request: 0x0080 counts two plain words and no
  // descriptors.
  return ipc::send<0x000D0080>(aptuHandle, appID, bufferSize,
                               ipc::ReceiveStatic{buffer, bufferSize})
      .copyAlways(ipc::out(3, signalType), ipc::out(4, actualSize));
}

Result APT_PrepareToCloseApplication(u8 a) {
  return ipc::send<0x00220040>(aptuHandle, u32{a}).result();
}

Result APT_PrepareToJumpToApplication(u32 a) {
  return ipc::send<0x00230040>(aptuHandle, a).result();
}

Result APT_JumpToApplication(const u8* param, size_t paramSize, Handle handle) {
  return sendParamBlock<0x00240044>(param, paramSize, handle);
}

Result APT_CloseApplication(const u8* param, size_t paramSize, Handle handle) {
  return sendParamBlock<0x00270044>(param, paramSize, handle);
}

Result APT_PrepareToJumpToHomeMenu(void) {
  return ipc::send<0x002B0000>(aptuHandle).result();
}

Result APT_PrepareToStartLibraryApplet(NS_APPID appID) {
  return ipc::send<0x00180040>(aptuHandle, appID).result();
}

Result APT_StartLibraryApplet(NS_APPID appID, const void* param, size_t paramSize, Handle handle) {
  const u32 size = static_cast<u32>(paramSize);
  // sendParamBlock does not fit here because the applet id precedes the size: 0x0084 counts two
  // plain words, not one.
  return ipc::send<0x001E0084>(aptuHandle, appID, size, ipc::SharedHandle{handle},
                               ipc::StaticBuffer{param, size, 0})
      .result();
}

Result APT_JumpToHomeMenu(const u8* param, size_t paramSize, Handle handle) {
  return sendParamBlock<0x002C0044>(param, paramSize, handle);
}

// The event thread passes 1 for a once sleep is consented to, and 0 after a HOME or power press.
Result APT_ReplySleepQuery(NS_APPID appID, u32 a) {
  return ipc::send<0x003E0080>(aptuHandle, appID, a).result();
}

Result APT_ReplySleepNotificationComplete(NS_APPID appID) {
  return ipc::send<0x003F0040>(aptuHandle, appID).result();
}

// bufferSize is in bytes: the eight words of __ns_capinfo give 32.
Result APT_SendCaptureBufferInfo(u32 bufferSize, u32* buffer) {
  return ipc::send<0x00400042>(aptuHandle, bufferSize, ipc::StaticBuffer{buffer, bufferSize, 0})
      .result();
}

Result APT_NotifyToWait(NS_APPID appID) {
  return ipc::send<0x00430040>(aptuHandle, appID).result();
}

Result APT_AppletUtility(u32* out, u32 a, u32 size1, u8* buf1, u32 size2, u8* buf2) {
  // buf1 travels under static buffer id 1, where the other commands use 0. buf2 is filled by the
  // reply, so 0x00C2 counts three plain words and only buf1's two descriptor words.
  return ipc::send<0x004B00C2>(aptuHandle, a, size1, size2, ipc::StaticBuffer{buf1, size1, 1},
                               ipc::ReceiveStatic{buf2, size2})
      .copyAlways(ipc::out(2, out));
}

// A failed delivery leaves *out alone; a delivered reply clears it, and only a result of
// exactly 0 sets it from the low byte of word 2.
Result APT_CheckNew3DS_System(u8* out) {
  u8 flag = 0;
  const ipc::Reply reply = ipc::send<0x01020000>(aptuHandle);
  const Result rc = reply.copyAlways(ipc::out(2, &flag));
  // R_FAILED tests only the sign, so a positive result counts as success for the caller and still
  // stores 0 here.
  if (reply.delivered() && out != nullptr) *out = rc == 0 ? flag : 0;
  return rc;
}

}  // extern "C"
