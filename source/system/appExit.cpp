// The service tear-down hook, the reverse of __appInit. An app may replace it with its own.
#include <3ds/sdmc.h>
#include <3ds/services/apt.h>
#include <3ds/services/fs.h>
#include <3ds/srv.h>

#include "internal.h"

extern "C" __attribute__((weak)) void __appExit(void) {
  sdmcExit();
  fsExit();
  aptExit();
  srvExit();
}
