/* The software keyboard's parameter block, SwkbdState, and the values its fields take.
 *
 * The app fills the record with swkbdInit and the setters (<3ds/applets/swkbd.h>), and
 * swkbdInputText sends a copy to the keyboard applet as its parameter block; the applet sends
 * the copy back with the result and the text filled in. The console's own layout of this block
 * is not known here: this is one record that both sides of this project share, the runtime's
 * client and the simulator's keyboard, which includes this header as it is, so neither side
 * can drift from the other. The text travels inside the record, as UTF-16, not in a separate
 * shared memory block. Only fixed-size C types, naturally aligned: the record is the same on
 * the console's ARM and on the host.
 *
 *   offset  field
 *   0x000   type ... max_text_len, eight words
 *   0x020   numpad_keys[2], button_submits_text[3], one byte free
 *   0x028   button_text[3][17], hint_text[65]      (UTF-16, each ended by a 0)
 *   0x110   text_len, text[1000]                    (UTF-16, text_len units, no end mark)
 *   0x8E4   result
 */
#pragma once

#include <stdint.h>

/* What the keyboard shows. */
typedef enum {
  SWKBD_TYPE_NORMAL = 0, /* the system's keyboard for the language */
  SWKBD_TYPE_QWERTY,     /* the QWERTY layout */
  SWKBD_TYPE_NUMPAD,     /* digits and the two extra keys (swkbdSetNumpadKeys) */
  SWKBD_TYPE_WESTERN,    /* the Western layout whatever the language */
} SwkbdType;

/* What text the keyboard accepts. */
typedef enum {
  SWKBD_ANYTHING = 0,      /* any text, even none */
  SWKBD_NOTEMPTY,          /* at least one character */
  SWKBD_NOTEMPTY_NOTBLANK, /* at least one character that is not a space */
  SWKBD_NOTBLANK,          /* none, or at least one that is not a space */
  SWKBD_FIXEDLEN,          /* exactly the maximum length */
} SwkbdValidInput;

/* The keyboard's buttons, left to right. With two the left one cancels and the right one
 * confirms; one button confirms. */
typedef enum {
  SWKBD_BUTTON_LEFT = 0,
  SWKBD_BUTTON_MIDDLE,
  SWKBD_BUTTON_RIGHT,
  SWKBD_BUTTON_CONFIRM = SWKBD_BUTTON_RIGHT,
  SWKBD_BUTTON_NONE, /* closed without a button (cancelled, refused, a system button) */
} SwkbdButton;

typedef enum {
  SWKBD_PASSWORD_NONE = 0,   /* the text shows */
  SWKBD_PASSWORD_HIDE,       /* every character shows as '*' */
  SWKBD_PASSWORD_HIDE_DELAY, /* the last character typed shows, the others as '*' */
} SwkbdPasswordMode;

/* Filters (swkbdSetValidation): text holding what a set bit names is refused. */
enum {
  SWKBD_FILTER_DIGITS = 1 << 0,    /* more digits than the maximum (maxDigits) */
  SWKBD_FILTER_AT = 1 << 1,        /* '@' */
  SWKBD_FILTER_PERCENT = 1 << 2,   /* '%' */
  SWKBD_FILTER_BACKSLASH = 1 << 3, /* '\' */
  SWKBD_FILTER_PROFANITY = 1 << 4, /* a word of the system's profanity list */
  SWKBD_FILTER_CALLBACK = 1 << 5,  /* the app's own filter */
};

/* Features (swkbdSetFeatures). */
enum {
  SWKBD_PARENTAL = 1 << 0,          /* the parental-controls PIN screen */
  SWKBD_DARKEN_TOP_SCREEN = 1 << 1, /* the app's upper screen shows darkened behind */
  SWKBD_PREDICTIVE_INPUT = 1 << 2,  /* word suggestions while typing */
  SWKBD_MULTILINE = 1 << 3,         /* the text may hold line breaks */
  SWKBD_FIXED_WIDTH = 1 << 4,       /* characters shown in fixed-width cells */
  SWKBD_ALLOW_HOME = 1 << 5,        /* HOME closes the keyboard (SWKBD_HOMEPRESSED) */
  SWKBD_ALLOW_RESET = 1 << 6,       /* the reset combination closes it (SWKBD_RESETPRESSED) */
  SWKBD_ALLOW_POWER = 1 << 7,       /* power closes it (SWKBD_POWERPRESSED) */
  SWKBD_DEFAULT_QWERTY = 1 << 8,    /* a normal keyboard starts in the QWERTY layout */
};

/* How the keyboard closed (swkbdGetResult). */
typedef enum {
  SWKBD_NONE = -1,          /* no answer: cancelled without a cancel button, or not shown */
  SWKBD_INVALID_INPUT = -2, /* bad arguments, or a text the validation rules refuse */
  SWKBD_OUTOFMEM = -3,      /* no memory for the request */
  SWKBD_D0_CLICK = 0,       /* one button: pressed */
  SWKBD_D1_CLICK0,          /* two buttons: the left one */
  SWKBD_D1_CLICK1,          /* two buttons: the right one */
  SWKBD_D2_CLICK0,          /* three buttons: left, middle, right */
  SWKBD_D2_CLICK1,
  SWKBD_D2_CLICK2,
  SWKBD_HOMEPRESSED = 10,
  SWKBD_RESETPRESSED,
  SWKBD_POWERPRESSED,
  SWKBD_PARENTAL_OK = 20,
  SWKBD_PARENTAL_FAIL,
  SWKBD_BANNED_INPUT = 30, /* a text a filter refuses */
} SwkbdResult;

#define SWKBD_TEXT_UNITS 1000      /* the longest text, in UTF-16 units */
#define SWKBD_HINT_UNITS 64        /* the longest hint */
#define SWKBD_BUTTON_TEXT_UNITS 16 /* the longest button text */

typedef struct SwkbdState {
  uint32_t type;          /* SwkbdType */
  uint32_t num_buttons;   /* 1 to 3 */
  uint32_t valid_input;   /* SwkbdValidInput */
  uint32_t filter_flags;  /* SWKBD_FILTER_* */
  uint32_t max_digits;    /* with SWKBD_FILTER_DIGITS */
  uint32_t password_mode; /* SwkbdPasswordMode */
  uint32_t features;      /* SWKBD_* features */
  uint32_t max_text_len;  /* 1 to SWKBD_TEXT_UNITS */
  uint16_t numpad_keys[2];
  uint8_t button_submits_text[3];
  uint8_t reserved0;
  uint16_t button_text[3][SWKBD_BUTTON_TEXT_UNITS + 1];
  uint16_t hint_text[SWKBD_HINT_UNITS + 1];
  uint16_t text_len;
  uint16_t text[SWKBD_TEXT_UNITS];
  uint16_t reserved1;
  int32_t result; /* SwkbdResult */
} SwkbdState;

#ifdef __cplusplus
static_assert(sizeof(SwkbdState) == 0x8E8, "the record both sides share");
#else
_Static_assert(sizeof(SwkbdState) == 0x8E8, "the record both sides share");
#endif
