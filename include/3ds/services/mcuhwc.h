/* The microcontroller's hardware service client ("mcu::HWC"): the battery's charge and the
 * two sliders, read from the microcontroller's registers. The console allows one session to
 * it at a time. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Opens the session on the first call; later calls only count. */
Result mcuHwcInit(void);
/* Releases one mcuHwcInit; the last one closes the session. */
void mcuHwcExit(void);

/* ReadRegister: `size` registers from `reg` on, into `data`. */
Result MCUHWC_ReadRegister(u8 reg, void* data, u32 size);

/* The three queries below are sent as ReadRegister of the register that holds the value
 * (0x0B, 0x09, 0x08), whose numbers are public; the dedicated commands' headers are not, and
 * the answers are the same. Each stores its answer only when the service answered with
 * success. */
/* The battery's charge in percent. */
Result MCUHWC_GetBatteryLevel(u8* level);
/* The volume slider, 0 (down) to 0x3F (up). */
Result MCUHWC_GetSoundSliderLevel(u8* level);
/* The 3D slider, raw, 0 (down) to 0xFF (up); osGet3DSliderState gives it as 0.0 to 1.0. */
Result MCUHWC_Get3dSliderLevel(u8* level);

QUILL_EXTERN_C_END
