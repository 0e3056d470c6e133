// The error display's client: the record is the applet's parameter block as it is, and comes
// back with the result.
#include <3ds/applets/error.h>
#include <3ds/services/apt.h>

#include <string.h>

#include "util/utf/utf.h"

extern "C" {

void errorInit(errorConf* err, errorType type, int language) {
  memset(err, 0, sizeof *err);
  err->type = type;
  err->language = static_cast<u32>(language);
  err->result = ERROR_NONE;
}

void errorCode(errorConf* err, int error) {
  err->error_code = error;
}

void errorText(errorConf* err, const char* text) {
  err->text_len = static_cast<u16>(utf::toUtf16(err->text, ERROR_TEXT_UNITS, text));
}

void errorDisp(errorConf* err) {
  err->result = ERROR_NONE;
  aptLaunchLibraryApplet(APPID_ERROR, err, sizeof *err, 0);
}

}  // extern "C"
