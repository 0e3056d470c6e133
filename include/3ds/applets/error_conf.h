/* The error display's parameter block, errorConf, and the values its fields take.
 *
 * The app fills the record with errorInit and errorCode or errorText (<3ds/applets/error.h>);
 * errorDisp sends it to the error display applet, which sends it back with the result. The
 * console's own layout of this block is not known here: this is one record that both sides of
 * this project share, the runtime's client and the simulator's error display, which includes
 * this header as it is. Only fixed-size C types, naturally aligned: the record is the same on
 * the console's ARM and on the host.
 *
 *   offset  field
 *   0x000   type, error_code, language, result
 *   0x010   text_len, text[ERROR_TEXT_UNITS]   (UTF-16, text_len units, no end mark)
 */
#pragma once

#include <stdint.h>

/* What the display shows. */
typedef enum {
  ERROR_CODE = 0, /* "Error Code: NNN-NNNN" for error_code */
  ERROR_TEXT,     /* the app's message */
} errorType;

/* How the display closed. */
typedef enum {
  ERROR_UNKNOWN = -1,
  ERROR_NONE = 0,    /* not shown */
  ERROR_SUCCESS = 1, /* the user read it and pressed a button */
  ERROR_NOT_SUPPORTED = 2,
  ERROR_HOME_BUTTON = 10,
  ERROR_SOFTWARE_RESET = 11,
  ERROR_POWER_BUTTON = 12,
} errorReturnCode;

#define ERROR_TEXT_UNITS 950 /* the longest message, in UTF-16 units */

typedef struct errorConf {
  uint32_t type;      /* errorType */
  int32_t error_code; /* with ERROR_CODE */
  uint32_t language;  /* the configuration service's language number */
  int32_t result;     /* errorReturnCode */
  uint16_t text_len;
  uint16_t text[ERROR_TEXT_UNITS];
  uint16_t reserved;
} errorConf;

#ifdef __cplusplus
static_assert(sizeof(errorConf) == 0x780, "the record both sides share");
#else
_Static_assert(sizeof(errorConf) == 0x780, "the record both sides share");
#endif
