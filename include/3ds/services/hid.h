/* The input client ("hid:USER", or "hid:SPVR" when that is refused): buttons, the touch
 * screen, the circle pad and the motion sensors, read from the input service's shared memory
 * once per frame. On the New 3DS the extra pad's buttons (irrst.h) are folded into the same
 * masks. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Button bits, as the pad's shared memory carries them; KEY_TOUCH is added by the scan. */
enum {
  KEY_A = BIT(0),
  KEY_B = BIT(1),
  KEY_SELECT = BIT(2),
  KEY_START = BIT(3),
  KEY_DRIGHT = BIT(4),
  KEY_DLEFT = BIT(5),
  KEY_DUP = BIT(6),
  KEY_DDOWN = BIT(7),
  KEY_R = BIT(8),
  KEY_L = BIT(9),
  KEY_X = BIT(10),
  KEY_Y = BIT(11),
  KEY_ZL = BIT(14),
  KEY_ZR = BIT(15),
  KEY_TOUCH = BIT(20),
  KEY_CSTICK_RIGHT = BIT(24),
  KEY_CSTICK_LEFT = BIT(25),
  KEY_CSTICK_UP = BIT(26),
  KEY_CSTICK_DOWN = BIT(27),
  KEY_CPAD_RIGHT = BIT(28),
  KEY_CPAD_LEFT = BIT(29),
  KEY_CPAD_UP = BIT(30),
  KEY_CPAD_DOWN = BIT(31),

  KEY_UP = KEY_DUP | KEY_CPAD_UP,
  KEY_DOWN = KEY_DDOWN | KEY_CPAD_DOWN,
  KEY_LEFT = KEY_DLEFT | KEY_CPAD_LEFT,
  KEY_RIGHT = KEY_DRIGHT | KEY_CPAD_RIGHT,
};

typedef struct {
  u16 px;
  u16 py;
} touchPosition;

/* The circle pad's offset from its centre, right and up positive, about -156 to 156. The
 * input service also holds KEY_CPAD_* while the pad is pushed past 40 that way. */
typedef struct {
  s16 dx;
  s16 dy;
} circlePosition;

/* The accelerometer's raw reading. */
typedef struct {
  s16 x;
  s16 y;
  s16 z;
} accelVector;

/* The gyroscope's raw reading: the rate of turn about each axis. */
typedef struct {
  s16 x;
  s16 y;
  s16 z;
} angularRate;

typedef enum {
  HIDEVENT_PAD0 = 0,
  HIDEVENT_PAD1 = 1,
  HIDEVENT_Accel = 2,
  HIDEVENT_Gyro = 3,
  HIDEVENT_DebugPad = 4,
  HIDEVENT_MAX = 5,
} HID_Event;

/* Bytes of address space reserved for the input shared memory. */
#define HID_SHAREDMEM_SIZE 0x2B0

/* Connects on the first call (later calls only count); on the New 3DS also starts the extra
 * pad and returns its result. */
Result hidInit(void);
/* Releases one hidInit; the last one disconnects. */
void hidExit(void);
/* Takes the newest sample of each section; call once per frame. Before hidInit it leaves the
 * state at zero. */
void hidScanInput(void);
/* Buttons held at the last scan, those that went down and those that went up since the one
 * before. */
u32 hidKeysHeld(void);
u32 hidKeysDown(void);
u32 hidKeysUp(void);
/* The buttons that went down, and, for a button held on, the ones held again every
 * `interval` scans once `delay` scans have passed since a button last went down: the way a
 * menu's cursor moves on while the pad is held. Scans, not time: one per frame. */
u32 hidKeysDownRepeat(void);
/* The repeat's delay and interval in scans; 30 and 6 (half a second, then ten a second) until
 * set. An interval of 0 counts as 1. */
void hidSetRepeatParameters(u32 delay, u32 interval);
/* The touch point of the last scan; a NULL `pos` is ignored. */
void hidTouchRead(touchPosition* pos);
/* The circle pad at the last scan; a NULL `pos` is ignored. */
void hidCircleRead(circlePosition* pos);
/* The motion sensors at the last scan, all 0 until enabled (HIDUSER_Enable*) and sampled;
 * a NULL pointer is ignored. */
void hidAccelRead(accelVector* vector);
void hidGyroRead(angularRate* rate);
/* Waits for the input service's event `id`: with `nextEvent`, one signalled after this call
 * (a signal already pending is dropped first), else also one pending already. */
Result hidWaitForEvent(HID_Event id, bool nextEvent);

/* Whether the section at `section` of the input shared memory holds a sample; `index` is the
 * newest entry's index as read from its header. */
bool hidCheckSectionUpdateTime(const vu32* section, u32 index);

/* GetHandles: the shared memory and the five input events (HID_Event order). Each handle is
 * stored where its pointer is not NULL whenever the request went through. */
Result HIDUSER_GetHandles(Handle* outMemHandle, Handle* eventpad0, Handle* eventpad1,
                          Handle* eventaccel, Handle* eventgyro, Handle* eventdebugpad);
/* The motion sensors are sampled, and their events signalled, only while enabled. */
Result HIDUSER_EnableAccelerometer(void);
Result HIDUSER_DisableAccelerometer(void);
Result HIDUSER_EnableGyroscope(void);
Result HIDUSER_DisableGyroscope(void);

QUILL_EXTERN_C_END
