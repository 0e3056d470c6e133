// An app that ends the way its first argument says, so the front end's exit statuses and
// reports can be checked on whole runs.
#include <stdio.h>
#include <string.h>

#include <3ds.h>

namespace {

void say(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(strlen(text)));
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 0 ? argv[0] : "";
  if (strcmp(how, "deadlock") == 0) {
    Handle never;
    svcCreateEvent(&never, RESET_ONESHOT);
    svcWaitSynchronization(never, -1);
  } else if (strcmp(how, "break") == 0) {
    svcBreak(USERBREAK_ASSERT);
  } else if (strcmp(how, "bad-address") == 0) {
    svcOutputDebugString(reinterpret_cast<const char*>(0x1000), 4);
  } else if (strcmp(how, "lookup") == 0) {
    Handle session = 0;
    char line[48];
    snprintf(
        line, sizeof line, "fs:USER lookup: %08lx",
        static_cast<unsigned long>(static_cast<u32>(srvGetServiceHandle(&session, "fs:USER"))));
    say(line);
  } else if (strcmp(how, "exit") == 0) {
    say("leaving through svcExitProcess");
    svcExitProcess();
  }
  say("main returns");
  return 0;
}
