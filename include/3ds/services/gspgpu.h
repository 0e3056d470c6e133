/* The GPU service client ("gsp::Gpu"): the session, the service's commands, and the interrupt
 * relay through which the process learns of GPU interrupts, above all the vertical blank.
 *
 * The service appends interrupt numbers to a small ring in the memory block it shares with
 * the process and signals one kernel event; the relay's event thread drains the ring and
 * signals one kernel event per interrupt kind, on which any thread waits with gspWaitForEvent.
 *
 * Shared memory block, per client index t (RegisterInterruptRelayQueue hands out the block
 * and t):
 *
 *   offset            size   content
 *   0x40 * t          0x40   this client's interrupt relay queue
 *   0x200 + 0x80 * t  0x80   framebuffer information of both screens (upper at +0x00,
 *                            lower at +0x40)
 *
 * Relay queue: a 4-byte header read and written as one little-endian word (cur in bits 0-7,
 * count in 8-15, err in 16-23, unused in 24-31), 8 bytes unused, then a ring of 52 one-byte
 * interrupt numbers at 0xC. The pending entries are at cur, cur + 1, ... modulo 52. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* GPU interrupts, as the relay queue carries them (one byte each). */
typedef enum {
  GSPGPU_EVENT_PSC0 = 0,    /* memory fill unit 0 finished */
  GSPGPU_EVENT_PSC1 = 1,    /* memory fill unit 1 finished */
  GSPGPU_EVENT_VBlank0 = 2, /* vertical blank of the upper screen */
  GSPGPU_EVENT_VBlank1 = 3, /* vertical blank of the lower screen */
  GSPGPU_EVENT_PPF = 4,     /* display transfer finished */
  GSPGPU_EVENT_P3D = 5,     /* command list finished */
  GSPGPU_EVENT_DMA = 6,     /* DMA transfer finished */
  GSPGPU_EVENT_MAX = 7,     /* the number of events, not an event */
} GSPGPU_Event;

/* Pixel formats of a framebuffer. */
typedef enum {
  GSP_RGBA8_OES = 0,   /* 4 bytes per pixel */
  GSP_BGR8_OES = 1,    /* 3 bytes per pixel */
  GSP_RGB565_OES = 2,  /* 2 bytes per pixel */
  GSP_RGB5_A1_OES = 3, /* 2 bytes per pixel */
  GSP_RGBA4_OES = 4,   /* 2 bytes per pixel */
} GSPGPU_FramebufferFormats;

/* Bytes per pixel of a format; a value that is no format counts as 3, as GSP_BGR8_OES. */
static inline unsigned __get_bytes_per_pixel(GSPGPU_FramebufferFormats format) {
  switch (format) {
    case GSP_RGBA8_OES:
      return 4;
    case GSP_RGB565_OES:
    case GSP_RGB5_A1_OES:
    case GSP_RGBA4_OES:
      return 2;
    case GSP_BGR8_OES:
    default:
      return 3;
  }
}

/* The description of the framebuffer a screen shows: seven words, in this order, both in
 * SetBufferSwap and in the shared memory's framebuffer-info slots. */
typedef struct {
  u32 active_framebuf;        /* buffer index, 0 or 1 */
  u32 framebuf0_vaddr;        /* address of the (left-eye) image */
  u32 framebuf1_vaddr;        /* address of the right-eye image */
  u32 framebuf_widthbytesize; /* bytes from one column of 240 pixels to the next */
  u32 format;                 /* GSPGPU_FramebufferFormats in bits 0-2, with flag bits above */
  u32 framebuf_dispselect;    /* buffer index shown */
  u32 unk;
} GSPGPU_FramebufferInfo;

/* One screen of a display capture; note that the format comes before the stride here. */
typedef struct {
  u32 framebuf0_vaddr;
  u32 framebuf1_vaddr;
  u32 format;
  u32 framebuf_widthbytesize;
} GSPGPU_CaptureInfoEntry;

/* What both screens show (upper, then lower), as ImportDisplayCaptureInfo reports it. */
typedef struct {
  GSPGPU_CaptureInfoEntry screencapture[2];
} GSPGPU_CaptureInfo;

/* The session to "gsp::Gpu" every command below is sent on; it keeps its stale value after
 * the last gspExit. */
extern Handle gspGpuHandle;

/* Opens the session on the first call; later calls only count. A failed lookup gives its
 * reference back, so the next call tries again. */
Result gspInit(void);
/* Releases one gspInit; the last one closes the session. */
void gspExit(void);

/* Commands. Each returns the kernel call's failure unchanged (no output written), or else
 * the service's result. */
Result GSPGPU_SetBufferSwap(u32 screenid, GSPGPU_FramebufferInfo* framebufinfo);
Result GSPGPU_FlushDataCache(const void* adr, u32 size);
Result GSPGPU_SetLcdForceBlack(u8 flags);
/* Registers `eventHandle` as this process's relay event. *outMemHandle receives the shared
 * memory block and *threadID the client index (each when not null), whatever the service's
 * result. */
Result GSPGPU_RegisterInterruptRelayQueue(Handle eventHandle, u32 flags, Handle* outMemHandle,
                                          u8* threadID);
Result GSPGPU_UnregisterInterruptRelayQueue(void);
Result GSPGPU_AcquireRight(u8 flags);
Result GSPGPU_ReleaseRight(void);
/* *captureinfo receives what both screens show only when the service succeeds; otherwise it
 * is left exactly as it was. */
Result GSPGPU_ImportDisplayCaptureInfo(GSPGPU_CaptureInfo* captureinfo);
Result GSPGPU_SaveVramSysArea(void);
Result GSPGPU_RestoreVramSysArea(void);
/* Tells the service that this process's command queue in the shared memory has work (the
 * queue's layout is in <3ds/gpu/gx.h>). */
Result GSPGPU_TriggerCmdReqQueue(void);

/* Starts the relay: creates the seven per-interrupt events and the event thread reading the
 * queue of client `gspThreadId` in the block at `_gspSharedMem`, woken by `_gspEvent`.
 * Returns 0, or the failing event creation's result with nothing else changed. */
Result gspInitEventHandler(Handle _gspEvent, vu8* _gspSharedMem, u8 gspThreadId);
/* Stops the relay: wakes and joins the event thread, then closes the seven events. The relay
 * event itself stays open. */
void gspExitEventHandler(void);
/* Waits for interrupt `id`. With `nextEvent` true, only an occurrence after the call ends the
 * wait; with false, one already relayed and not yet consumed ends it at once. An id of
 * GSPGPU_EVENT_MAX or more returns at once. */
void gspWaitForEvent(GSPGPU_Event id, bool nextEvent);

/* The waits apps use most, each for the next occurrence of its interrupt (nextEvent true for
 * the vertical blanks, false for the GPU's operations, whose completion may have come before
 * the wait began). */
#define gspWaitForVBlank0() gspWaitForEvent(GSPGPU_EVENT_VBlank0, true)
#define gspWaitForVBlank1() gspWaitForEvent(GSPGPU_EVENT_VBlank1, true)
#define gspWaitForVBlank() gspWaitForVBlank0()
#define gspWaitForPSC0() gspWaitForEvent(GSPGPU_EVENT_PSC0, false)
#define gspWaitForPSC1() gspWaitForEvent(GSPGPU_EVENT_PSC1, false)
#define gspWaitForPPF() gspWaitForEvent(GSPGPU_EVENT_PPF, false)
#define gspWaitForP3D() gspWaitForEvent(GSPGPU_EVENT_P3D, false)
#define gspWaitForDMA() gspWaitForEvent(GSPGPU_EVENT_DMA, false)

QUILL_EXTERN_C_END
