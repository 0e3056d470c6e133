/* The text console: one screen as a grid of 8x8 cells, drawn with a built-in code page 437
 * font in a palette of 24 colours, with a cursor, wrapping, scrolling and clearing inside a
 * window of the grid. Standard output and standard error reach it through the console device
 * (con_write), which also understands a subset of the ECMA-48 control sequences.
 *
 * The console draws 16-bit pixels (RGB565) straight into the screen's framebuffer, whose
 * columns run from the bottom of the screen to the top: the pixel at screen column x, row y is
 * element x * 240 + 239 - y. The framebuffer must be 4-byte aligned (scrolling moves pixel
 * pairs as words), as every framebuffer the framebuffer manager hands out is. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>

#include <3ds/gfx.h>
#include <3ds/libc_hooks.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

/* Attribute bits of PrintConsole.flags. */
#define CONATTR_BOLD BIT(0)       /* ink colour index + 8 */
#define CONATTR_FAINT BIT(1)      /* ink colour index + 16, unless bold */
#define CONATTR_ITALIC BIT(2)     /* recorded only */
#define CONATTR_UNDERLINE BIT(3)  /* glyph row 7 drawn fully set */
#define CONATTR_BLINK_SLOW BIT(4) /* recorded only */
#define CONATTR_BLINK_FAST BIT(5) /* recorded only */
#define CONATTR_REVERSE BIT(6)    /* ink and paper exchanged */
#define CONATTR_CONCEAL BIT(7)    /* recorded only */
#define CONATTR_STRIKE BIT(8)     /* glyph row 3 drawn fully set */

typedef struct {
  const u8* gfx;   /* 8 bytes per glyph: row 0 (top) first, bit 7 the leftmost pixel */
  u16 asciiOffset; /* the character code of glyph 0 */
  u16 numChars;    /* the number of glyphs */
} ConsoleFont;

/* A hook that sees every character before the console does; returning true means the
 * character is handled and the console does nothing more with it. */
typedef bool (*ConsolePrint)(void* con, int c);

typedef struct {
  ConsoleFont font;
  u16* frameBuffer;                /* the screen's buffer, RGB565 pixels */
  int cursorX, cursorY;            /* in cells, from the window's top-left cell */
  int prevCursorX, prevCursorY;    /* saved by ESC[s */
  int consoleWidth, consoleHeight; /* the screen, in cells */
  int windowX, windowY;            /* the window's top-left cell on the screen */
  int windowWidth, windowHeight;   /* wrapping, scrolling and clearing act on the window */
  int tabSize;
  int fg, bg; /* colour indexes 0..7 */
  int flags;  /* CONATTR_* */
  ConsolePrint PrintChar;
  bool consoleInitialised;
} PrintConsole;

/* 256 glyphs of 8 bytes in code page 437 order. */
extern const u8 default_font_bin[2048];

/* The 24 colours (RGB565): 0-7 normal in the order of ESC[30m..ESC[37m, 8-15 bold, 16-23
 * faint. */
extern const u16 colorTable[24];

/* The record consoleInit copies into the console it sets up. */
extern const PrintConsole defaultConsole;

/* The console every operation below works on. */
extern PrintConsole* currentConsole;

/* Sets up `console` (null: the current one) on `screen` with the defaults, switches that screen
 * to RGB565 and single buffering, clears it, and returns the current console. The first call
 * also routes standard output and standard error to the console, unbuffered. The framebuffer
 * manager must be running (gfxInit); a console set up without it has no buffer and draws
 * nothing. */
PrintConsole* consoleInit(gfxScreen_t screen, PrintConsole* console);

/* Makes `console` the current console (null: keeps the current one) and returns the console
 * that was current: with a console on each screen, what is printed goes to the selected one. */
PrintConsole* consoleSelect(PrintConsole* console);

/* Prints one character at the cursor: 8 backspace, 9 tab, 10 line feed, 13 carriage return;
 * 0 is ignored; everything else is drawn and moves the cursor. */
void consolePrintChar(int c);

/* Draws one glyph at the cursor without moving it. */
void consoleDrawChar(int c);

/* Moves the cursor one row down, scrolling the window when it is on the last row. */
void newRow(void);

/* Clears with the current colours: '0' or '[' from the cursor to the end of the window, '1'
 * from the window's start to the cell before the cursor, '2' the whole window (cursor home). */
void consoleCls(char mode);

/* As consoleCls, within the cursor's row; the cursor stays where it is. */
void consoleClearLine(char mode);

/* Clears the current console's window with the current colours and puts the cursor in its
 * top-left cell, as ESC[2J does. */
void consoleClear(void);

/* Moves `console`'s window (null: the current console's) to `width` x `height` cells from the
 * cell (x, y) of its screen, and puts the cursor in the window's top-left cell. Nothing is
 * drawn or cleared. A window that does not fit the screen is cut down to the part on it when
 * it is next printed in. */
void consoleSetWindow(PrintConsole* console, int x, int y, int width, int height);

/* A record holding the defaults consoleInit starts a console from, filled anew at each call:
 * an app may copy it, or change it and use it as a console of its own. */
PrintConsole* consoleGetDefault(void);

/* Gives `console` (null: the current console) the font `font` (null: the built-in one). What
 * is on the screen stays; the font draws what is printed next. */
void consoleSetFont(PrintConsole* console, ConsoleFont* font);

/* Where standard error goes. */
typedef enum {
  debugDevice_NULL,    /* nowhere */
  debugDevice_SVC,     /* the kernel's debug output, svcOutputDebugString, one call per write */
  debugDevice_CONSOLE, /* the console, with standard output */
} debugDevice;

/* Sends standard error to `device` from now on. A later first consoleInit leaves the choice as
 * it is (it sends standard error to the console only when no choice was made). */
void consoleDebugInit(debugDevice device);

/* The console device: standard output and standard error once consoleInit has run. */
extern const devoptab_t dotab_stdout;

/* Writes `len` bytes to the current console. Returns -1 for a null `ptr` or a `len` of 0,
 * else `len`. A control sequence cut off by the end of a write is finished by the next. */
ssize_t con_write(struct _reent* r, int fd, const char* ptr, size_t len);

QUILL_EXTERN_C_END
