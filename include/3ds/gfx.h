/* The framebuffer manager: the pixel buffers of both screens and the description of the one
 * each screen shows, handed to the GPU service by command or through its shared memory. It
 * also starts and stops the GPU service client for the whole process.
 *
 * Framebuffer layout: the screen turned by a quarter turn, a run of columns from the left edge
 * to the right, each of 240 pixels from the bottom edge up to the top. Pixel (x, y), y = 0 at
 * the top, is element x * 240 + 239 - y, each element one pixel in the screen's format.
 *
 *   screen  pixels     buffer bytes: 4-byte  3-byte  2-byte formats
 *   upper   400 x 240                384000  288000  192000
 *   upper   800 x 240 (wide mode)    768000  576000  384000
 *   lower   320 x 240                307200  230400  153600
 *
 * Every screen image has two buffers. The one to draw into is buffer (shown XOR double
 * buffering): a swap shows the buffer just drawn on a double-buffered screen, and shows the
 * same buffer again on a single-buffered one.
 *
 * Framebuffer-info block in the GPU shared memory, at 0x200 + 0x80 * client index (upper
 * screen at +0x00, lower at +0x40):
 *
 *   0x00  u8   index (0 or 1) of the slot with the newest description
 *   0x01  u8   update flag, 1 once a slot is filled
 *   0x04  28   slot 0: one GSPGPU_FramebufferInfo
 *   0x20  28   slot 1
 *
 * Everything here runs on the thread that called gfxInit; nothing takes a lock. */
#pragma once

#include <3ds/services/gspgpu.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

typedef enum {
  GFX_TOP = 0,    /* the upper screen, 400 x 240, two eyes */
  GFX_BOTTOM = 1, /* the lower (touch) screen, 320 x 240 */
} gfxScreen_t;

typedef enum {
  GFX_LEFT = 0,  /* the left eye's image, the only one shown without stereoscopy */
  GFX_RIGHT = 1, /* the right eye's image */
} gfx3dSide_t;

/* The buffers of each image, index 0 and 1 (null before the first successful gfxInit). */
extern u8* gfxTopLeftFramebuffers[2];
extern u8* gfxTopRightFramebuffers[2];
extern u8* gfxBottomFramebuffers[2];
/* The description each screen was last given. */
extern GSPGPU_FramebufferInfo topFramebufferInfo;
extern GSPGPU_FramebufferInfo bottomFramebufferInfo;
/* The GPU shared memory: where it is mapped, its handle, this client's index in it, and the
 * relay event registered with the service. */
extern u8* gfxSharedMemory;
extern Handle gspSharedMemHandle;
extern u8 gfxThreadID;
extern Handle gspEvent;

/* Starts the GPU client (session, right, relay event, shared memory, event thread) and takes
 * six framebuffers, sized for the given formats, from video memory when `vrambuffers` is true,
 * else from linear memory. When a step fails, the steps already done are undone in reverse and
 * the manager stays uninitialised: gfxGetFramebuffer then returns NULL, and flushes and swaps
 * do nothing. While started, a further gfxInit does nothing (gfxExit first to start anew). */
void gfxInit(GSPGPU_FramebufferFormats topFormat, GSPGPU_FramebufferFormats bottomFormat,
             bool vrambuffers);
/* gfxInit(GSP_BGR8_OES, GSP_BGR8_OES, false). */
void gfxInitDefault(void);
/* Undoes gfxInit, buffers first; does nothing when not initialised. */
void gfxExit(void);

/* The buffer to draw into, or NULL when not initialised. *width receives 240 (the length of
 * a column) and *height the number of columns (400 upper, 800 upper in wide mode, 320 lower),
 * each when not null. The right eye's image is the left eye's while stereoscopy is off. */
u8* gfxGetFramebuffer(gfxScreen_t screen, gfx3dSide_t side, u16* width, u16* height);
/* The format of `screen` from its next description on (GFX_TOP, or the lower screen for any
 * other value). The buffers are not reallocated: they keep the size gfxInit gave them. */
void gfxSetScreenFormat(gfxScreen_t screen, GSPGPU_FramebufferFormats format);
/* Double buffering on or off for `screen`, from the next gfxGetFramebuffer, flush or swap. */
void gfxSetDoubleBuffering(gfxScreen_t screen, bool doubleBuffering);
/* Writes the data cache back for the buffers being drawn, at the current formats' sizes. */
void gfxFlushBuffers(void);
/* Swaps both screens, telling the GPU service at once by command. */
void gfxSwapBuffers(void);
/* Swaps both screens through the shared memory's framebuffer-info blocks. */
void gfxSwapBuffersGpu(void);
/* Swaps one screen, by command when `immediate`, else through the shared memory. */
void gfxConfigScreen(gfxScreen_t scr, bool immediate);

/* Swaps one screen through the shared memory, as gfxSwapBuffersGpu does for both. With
 * `hasStereo` false the upper screen's description names the left eye's image for both eyes,
 * even in stereoscopic mode (a frame drawn for one eye only). */
void gfxScreenSwapBuffers(gfxScreen_t scr, bool hasStereo);

/* The format `screen` has now (GFX_TOP, or the lower screen for any other value). */
GSPGPU_FramebufferFormats gfxGetScreenFormat(gfxScreen_t screen);

/* Stereoscopic mode of the upper screen: from the next swap on, its description names the
 * right eye's buffer too, with the stereoscopic bit (0x20) of its format word in place of the
 * two-dimensional one (0x40), and gfxGetFramebuffer(GFX_TOP, GFX_RIGHT, ...) hands out the
 * right eye's buffer. Off after gfxInit. Turning it on leaves wide mode. */
void gfxSet3D(bool enable);
bool gfxIs3D(void);

/* Wide mode of the upper screen: 800 columns of 240 pixels, each shown to one eye in turn (the
 * left eye sees the even columns). The upper screen's two left-eye buffers are taken again at
 * twice their size, so what they held is gone; when the memory cannot be had, the mode stays
 * as it was. Neither of the format word's mode bits (0x20, 0x40) is set. Turning it on leaves
 * stereoscopic mode; it is off after gfxInit. */
void gfxSetWide(bool enable);
bool gfxIsWide(void);

/* Steps of a swap: fill the screen's description for buffer `id`, and write it into the
 * shared memory's block. */
void gfxSetFramebufferInfo(gfxScreen_t screen, u8 id);
void gfxWriteFramebufferInfo(gfxScreen_t screen);

QUILL_EXTERN_C_END
