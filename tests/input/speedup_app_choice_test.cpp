// An app that asks for the speed-up: its definition of the flag replaces the runtime's.
#include <gtest/gtest.h>

#include <3ds/os.h>

#include "tests/input/speedup_expect.h"

bool __vexo_speedup = true;

namespace {

TEST(Speedup, AppDefinedFlagSendsThree) {
  inputtest::expectSpeedupSends(3);
}

}  // namespace
