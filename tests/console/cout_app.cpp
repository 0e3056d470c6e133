// Prints through the console with C++'s streams, as a C++ app would.
#include <3ds.h>

#include <iostream>

int main() {
  gfxInitDefault();
  consoleInit(GFX_TOP, nullptr);
  std::cout << "\x1b[2;0Hcout " << 42 << std::endl;
  std::cerr << "\x1b[3;0Hcerr";
  std::clog << "\x1b[4;0Hclog" << std::flush;
  for (int i = 0; i < 2; i++) gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  gfxExit();
  return 0;
}
