/* The applet manager client ("APT:U", "APT:S" or "APT:A"): registration of the application,
 * the applet status the frame loop polls, the hand-over of the screens to the HOME menu and
 * back, sleep, and the commands these are made of.
 *
 * Every command function expects its caller to hold an open session (aptOpenSession) and to
 * close it afterwards; none of them takes the applet lock itself. */
#pragma once

#include <3ds/env.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* The id of an applet or application (16 bits on the wire). */
typedef enum {
  APPID_HOMEMENU = 0x101,
  APPID_CAMERA = 0x110,
  APPID_FRIENDS_LIST = 0x112,
  APPID_GAME_NOTES = 0x113,
  APPID_WEB = 0x114,
  APPID_INSTRUCTION_MANUAL = 0x115,
  APPID_NOTIFICATIONS = 0x116,
  APPID_MIIVERSE = 0x117,
  APPID_MIIVERSE_POSTING = 0x118,
  APPID_AMIIBO_SETTINGS = 0x119,
  APPID_APPLICATION = 0x300,
  APPID_ESHOP = 0x301,
  APPID_SOFTWARE_KEYBOARD = 0x401,
  APPID_APPLETED = 0x402,
  APPID_PNOTE_AP = 0x404,
  APPID_SNOTE_AP = 0x405,
  APPID_ERROR = 0x406,
  APPID_MINT = 0x407,
  APPID_EXTRAPAD = 0x408,
  APPID_MEMOLIB = 0x409,
} NS_APPID;

/* What APT_InquireNotification reports (one byte on the wire). */
typedef enum {
  APTSIGNAL_HOMEBUTTON = 1,
  APTSIGNAL_PREPARESLEEP = 3,
  APTSIGNAL_ENTERSLEEP = 5,
  APTSIGNAL_WAKEUP = 6,
  APTSIGNAL_ENABLE = 7,
  APTSIGNAL_POWERBUTTON = 8,
  APTSIGNAL_UTILITY = 9,
  APTSIGNAL_SLEEPSYSTEM = 10,
  APTSIGNAL_ERROR = 11,
} APT_Signal;

/* The applet status (one byte). */
typedef enum {
  APP_NOTINITIALIZED = 0,    /* registered, waits for the first start */
  APP_RUNNING = 1,           /* owns the screens */
  APP_SUSPENDED = 2,         /* the HOME menu has the screens */
  APP_EXITING = 3,           /* asked to close */
  APP_SUSPENDING = 4,        /* HOME or power pressed; the main loop hands the screens over */
  APP_SLEEPMODE = 5,         /* the system sleeps */
  APP_PREPARE_SLEEPMODE = 6, /* the system asks whether it may sleep */
  APP_APPLETSTARTED = 7,
  APP_APPLETCLOSED = 8,
} APT_AppStatus;

/* Parameter signal types the application acts on or sends. */
enum {
  APTPARAM_START = 0x1,
  APTPARAM_APPLET_ANSWER = 0xA, /* a library applet closed and gives its answer back */
  APTPARAM_RETURN = 0xB,
  APTPARAM_CLOSE = 0xC,
  APTPARAM_CAPTUREINFO = 0x10,
};

/* --- Lifecycle --- */

/* Registers the process on the first call (later calls only count); blocks until the applet
 * manager lets the application run. 0 on success. */
Result aptInit(void);
/* Undoes one aptInit; the last one unregisters. */
void aptExit(void);
/* True while the application may run its frame; blocks while the HOME menu or sleep has the
 * screens; false when the application must end. */
bool aptMainLoop(void);

void aptSetStatus(APT_AppStatus status);
APT_AppStatus aptGetStatus(void);
u32 aptGetStatusPower(void);
void aptSetStatusPower(u32 status);
/* Waits for the next signalled status change. */
void aptWaitStatusEvent(void);
/* The main thread's consent to sleep. */
void aptSignalReadyForSleep(void);
/* Hands the screens to the HOME menu and waits to get them back (or to be closed). */
void aptReturnToMenu(void);
/* The application was started: status APP_RUNNING and the start utility commands. */
void aptAppStarted(void);
/* The utility commands sent when the screens come back to the application. */
void aptAppletUtility_Exit_RetToApp(u32 type);

/* The run flags (RUNFLAG_*, <3ds/env.h>): the crippled mode registers nothing. */
bool aptIsCrippled(void);
bool aptIsReinit(void);

/* Starts library applet `appId` (the software keyboard, the error display) with the parameter
 * block `buf` of `bufSize` bytes (at most 0x1000) and `handle` (0 for none), hands it the
 * screens, and blocks until it answers: its answer replaces the block, up to `bufSize` bytes.
 * Returns 0 once it answered or the application is to close (aptMainLoop then says so), or the
 * applet manager's refusal, with the block untouched; an application that has not registered
 * gets the not-registered result. */
Result aptLaunchLibraryApplet(NS_APPID appId, void* buf, size_t bufSize, Handle handle);

/* --- Sessions and queries built on the commands --- */

/* Takes the applet lock and opens a session; aptCloseSession closes it and releases the lock. */
void aptOpenSession(void);
void aptCloseSession(void);
/* The HOME menu's id, asked in a session of its own (0 when the request cannot be sent). */
NS_APPID aptGetMenuAppID(void);
/* Whether this is a New 3DS; asks the service once per process. -1 for a null `out`. */
Result APT_CheckNew3DS(u8* out);
/* Fills the 8-word capture-info record (which the caller zeroed) from the display's state. */
void aptInitCaptureInfo(u32* ns_capinfo);

/* --- Commands --- */

Result APT_GetLockHandle(u16 flags, Handle* lockHandle);
Result APT_Initialize(NS_APPID appId, Handle* eventHandle1, Handle* eventHandle2);
Result APT_Enable(u32 a);
Result APT_Finalize(NS_APPID appId);
Result APT_GetAppletManInfo(u8 inval, u8* outval8, u32* outval32, NS_APPID* menu_appid,
                            NS_APPID* active_appid);
Result APT_InquireNotification(u32 appID, APT_Signal* signalType);
Result APT_SendParameter(NS_APPID src_appID, NS_APPID dst_appID, u32 bufferSize, u32* buffer,
                         Handle paramhandle, u8 signalType);
Result APT_ReceiveParameter(NS_APPID appID, u32 bufferSize, u32* buffer, u32* actualSize,
                            u8* signalType);
Result APT_PrepareToCloseApplication(u8 a);
Result APT_PrepareToJumpToApplication(u32 a);
Result APT_JumpToApplication(const u8* param, size_t paramSize, Handle handle);
Result APT_CloseApplication(const u8* param, size_t paramSize, Handle handle);
Result APT_PrepareToJumpToHomeMenu(void);
Result APT_PrepareToStartLibraryApplet(NS_APPID appID);
Result APT_StartLibraryApplet(NS_APPID appID, const void* param, size_t paramSize, Handle handle);
Result APT_JumpToHomeMenu(const u8* param, size_t paramSize, Handle handle);
Result APT_ReplySleepQuery(NS_APPID appID, u32 a);
Result APT_ReplySleepNotificationComplete(NS_APPID appID);
Result APT_SendCaptureBufferInfo(u32 bufferSize, u32* buffer);
Result APT_NotifyToWait(NS_APPID appID);
/* `buf1`/`size1` go to the service, its output lands in `buf2`/`size2`, and *out receives one
 * response word. */
Result APT_AppletUtility(u32* out, u32 a, u32 size1, u8* buf1, u32 size2, u8* buf2);
Result APT_CheckNew3DS_System(u8* out);

QUILL_EXTERN_C_END
