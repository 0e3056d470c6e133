/* The error display: the system's own window telling the user of a failure, shown as a library
 * applet. The record and its values are <3ds/applets/error_conf.h>.
 *
 *   errorConf err;
 *   errorInit(&err, ERROR_TEXT, CFG_LANGUAGE_EN);
 *   errorText(&err, "The save file is damaged.");
 *   errorDisp(&err);
 */
#pragma once

#include <3ds/applets/error_conf.h>
#include <3ds/types.h>

/* The languages are the configuration service's CFG_LANGUAGE_* numbers, where that header is
 * present; 1 is English. */
#if __has_include(<3ds/services/cfgu.h>)
#include <3ds/services/cfgu.h>
#endif

QUILL_EXTERN_C_BEGIN

/* A display of `type` (ERROR_CODE or ERROR_TEXT) in `language`, with no code and no text. */
void errorInit(errorConf* err, errorType type, int language);
/* The code an ERROR_CODE display shows. */
void errorCode(errorConf* err, int error);
/* The message an ERROR_TEXT display shows (UTF-8; cut to ERROR_TEXT_UNITS). */
void errorText(errorConf* err, const char* text);
/* Shows the display and blocks until the user closes it; err->result then says how. */
void errorDisp(errorConf* err);

QUILL_EXTERN_C_END
