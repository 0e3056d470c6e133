// The service set-up hook. An app may replace it with its own.
#include <3ds/sdmc.h>
#include <3ds/services/apt.h>
#include <3ds/services/fs.h>
#include <3ds/srv.h>

#include "internal.h"

// The service manager comes first: every other client gets its session through it. The
// applet manager comes next: it returns once the system lets the app run. No result is looked
// at; a client that failed to start fails its own later calls.
extern "C" __attribute__((weak)) void __appInit(void) {
  srvInit();
  aptInit();
  fsInit();
  sdmcInit();
}
