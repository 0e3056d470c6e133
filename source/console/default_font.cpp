// The console's built-in font (see FONT.md).
#include <3ds/console.h>

extern "C" const u8 default_font_bin[2048] = {
#include "console/default_font.inc"
};
