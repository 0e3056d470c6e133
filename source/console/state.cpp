// The console's module state: the defaults, the palette and the current console.
#include "console/console_internal.h"

extern "C" {

const u16 colorTable[24] = {
    // normal, in the order of ESC[30m..ESC[37m
    0x0000,
    0x8000,
    0x0400,
    0x8400,
    0x0010,
    0x8010,
    0x0410,
    0xC618,
    // bold
    0x8410,
    0xF800,
    0x07E0,
    0xFFE0,
    0x001F,
    0xF81F,
    0x07FF,
    0xFFFF,
    // faint
    0x0000,
    0x4000,
    0x0200,
    0x4200,
    0x0008,
    0x4008,
    0x0208,
    0x630C,
};

const PrintConsole defaultConsole = {
    .font = {.gfx = default_font_bin, .asciiOffset = 0, .numChars = 256},
    .frameBuffer = nullptr,
    .cursorX = 0,
    .cursorY = 0,
    .prevCursorX = 0,
    .prevCursorY = 0,
    .consoleWidth = 40,
    .consoleHeight = 30,
    .windowX = 0,
    .windowY = 0,
    .windowWidth = 40,
    .windowHeight = 30,
    .tabSize = 3,
    .fg = 7,
    .bg = 0,
    .flags = 0,
    .PrintChar = nullptr,
    .consoleInitialised = false,
};

}  // extern "C"

namespace {

// The record consoleInit fills when it is given none; all zero until then.
PrintConsole currentCopy;
// What consoleGetDefault hands out.
PrintConsole defaultCopy;

}  // namespace

extern "C" {
PrintConsole* currentConsole = &currentCopy;

PrintConsole* consoleSelect(PrintConsole* console) {
  PrintConsole* previous = currentConsole;
  if (console != nullptr) currentConsole = console;
  return previous;
}

PrintConsole* consoleGetDefault(void) {
  defaultCopy = defaultConsole;
  return &defaultCopy;
}

void consoleSetFont(PrintConsole* console, ConsoleFont* font) {
  PrintConsole& con = console != nullptr ? *console : *currentConsole;
  con.font = font != nullptr ? *font : defaultConsole.font;
}
}

void (*gConsoleFlush)(void);
