/* The GPU's transfer engines through the GPU service's command queue: memory fill, display
 * transfer, texture copy and cache flushes, for what an app draws without a 3D pipeline.
 *
 * Each call writes one command of eight words into this process's queue in the GPU shared
 * memory (gfxInit maps it) and tells the service when the queue was empty. The service then
 * runs the commands in order on the process's memory and raises each one's interrupt through
 * the relay queue: PSC0 and PSC1 for the two buffers of a memory fill, PPF for a display
 * transfer or a texture copy. A flush raises none. Wait with gspWaitForPSC0(),
 * gspWaitForPPF() and so on (<3ds/services/gspgpu.h>).
 *
 * Queue of client index t, at shared memory + 0x800 + 0x200 * t (the 0x1000-byte block has room
 * for the queues of clients 0 to 3 only; a later client has none):
 *
 *   0x00  u8   index of the next command the service runs (the service advances it)
 *   0x01  u8   number of commands pending, at most 15 (the app adds one per command)
 *   0x02  u8   0x80 once a command failed
 *   0x03  u8   bit 0: the queue is halted
 *   0x04  u32  the result of the last command that failed
 *   0x20  15 commands of 0x20 bytes: byte 0 the command's id, then words 1-7
 *
 *   id  command           words 1-7
 *   2   memory fill       start0, value0, end0, start1, value1, end1, control0 | control1 << 16
 *   3   display transfer  input, output, input dimensions, output dimensions, flags
 *   4   texture copy      input, output, size, input line, output line, flags
 *   5   cache flush       address0, size0, address1, size1, address2, size2
 *
 * Addresses are the process's own; every buffer must lie in its memory, and the buffers of a
 * fill, a transfer and a copy must start on 8-byte boundaries. A command that breaks a rule is
 * not run: the queue's error byte and word say so, the service's trace names the command and
 * the reason, and the call that triggered the queue returns the error. Each call returns the
 * trigger's result, or 0 when the queue was already being worked and needed no trigger.
 *
 * Where the console's exact behaviour is not known here, the simulator chooses what a
 * developer would expect, and says so: the trigger answering with a refused command's error
 * (0xE0E03BF6 for a misaligned buffer, bad dimensions or formats, 0xE0E03BF5 for memory that is
 * not the process's), bit 5 of the transfer flags as a linear-to-linear transfer, and the
 * rounding of downscaled pixels (the mean, rounded down). */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* A buffer's dimensions for a display transfer: width (pixels per line, the fast-moving
 * dimension; 240 for a framebuffer's columns) in the low half, height in the high half. */
#define GX_BUFFER_DIM(w, h) (((u32)(h) << 16) | ((u32)(w)&0xFFFF))

/* Pixel formats of a display transfer, with the framebuffer formats' numbers. */
typedef enum {
  GX_TRANSFER_FMT_RGBA8 = 0,
  GX_TRANSFER_FMT_RGB8 = 1,
  GX_TRANSFER_FMT_RGB565 = 2,
  GX_TRANSFER_FMT_RGB5A1 = 3,
  GX_TRANSFER_FMT_RGBA4 = 4,
} GX_TRANSFER_FORMAT;

/* Downscaling of a display transfer: none, two input pixels per output pixel along a line,
 * or a square of four. */
typedef enum {
  GX_TRANSFER_SCALE_NO = 0,
  GX_TRANSFER_SCALE_X = 1,
  GX_TRANSFER_SCALE_XY = 2,
} GX_TRANSFER_SCALE;

/* Flags of a display transfer or texture copy.
 *   bit 0      the output's lines in reverse order
 *   bit 1      linear input to tiled output (clear: tiled input to linear output)
 *   bit 3      a texture copy (raw bytes, no pixels)
 *   bit 5      linear input to linear output (bit 1 is then ignored)
 *   bits 8-10  input format, bits 12-14 output format
 *   bits 24-25 downscaling
 * Tiled images are made of 8x8 tiles, line after line of tiles; within a tile the pixels are
 * in Z order (the bits of x and y interleaved, x lowest). */
#define GX_TRANSFER_FLIP_VERT(x) ((u32)((x) != 0) << 0)
#define GX_TRANSFER_OUT_TILED(x) ((u32)((x) != 0) << 1)
#define GX_TRANSFER_RAW_COPY(x) ((u32)((x) != 0) << 3)
#define GX_TRANSFER_LINEAR(x) ((u32)((x) != 0) << 5)
#define GX_TRANSFER_IN_FORMAT(x) ((u32)((x)&7) << 8)
#define GX_TRANSFER_OUT_FORMAT(x) ((u32)((x)&7) << 12)
#define GX_TRANSFER_SCALING(x) ((u32)((x)&3) << 24)

/* Control half-word of a memory fill: bit 0 start, bit 1 finished (the service sets it), bits
 * 8-9 the width of the fill value (16, 24 or 32 bits). */
#define GX_FILL_TRIGGER 0x001
#define GX_FILL_FINISHED 0x002
#define GX_FILL_16BIT_DEPTH 0x000
#define GX_FILL_24BIT_DEPTH 0x100
#define GX_FILL_32BIT_DEPTH 0x200

/* Fills [buf0a, buf0e) with buf0v and, when buf1a is not null, [buf1a, buf1e) with buf1v, each
 * a repeated 16-, 24- or 32-bit value as its control says. */
Result GX_MemoryFill(u32* buf0a, u32 buf0v, u32* buf0e, u16 control0, u32* buf1a, u32 buf1v,
                     u32* buf1e, u16 control1);

/* Copies an image, converting its format and layout as `flags` say (GX_TRANSFER_*), from
 * `inadr` of `indim` (GX_BUFFER_DIM) to `outadr` of `outdim`. The output's lines are as wide
 * as the output's width; the input holds the output's pixels times the downscaling. */
Result GX_DisplayTransfer(u32* inadr, u32 indim, u32* outadr, u32 outdim, u32 flags);

/* Copies `size` bytes from `inadr` to `outadr`, line by line: `indim` and `outdim` hold each
 * side's line width (low half) and the gap after each line (high half), in units of 16 bytes;
 * a width of 0 copies without gaps. */
Result GX_TextureCopy(u32* inadr, u32 indim, u32* outadr, u32 outdim, u32 size, u32 flags);

/* Writes the data cache back for up to three regions (a null address ends the list). */
Result GX_FlushCacheRegions(u32* buf0a, u32 buf0s, u32* buf1a, u32 buf1s, u32* buf2a, u32 buf2s);

QUILL_EXTERN_C_END
