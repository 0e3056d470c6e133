// Beyond the buttons: the circle pad and its direction bits, the motion sensors switched on
// and off, the key repeat, and waiting for an input event, from the service's own samples
// through the client's scan.
#include <gtest/gtest.h>

#include <3ds/services/hid.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "tests/input/input_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using inputtest::hidModule;
using inputtest::inputDevice;
using quill::sim::CirclePosition;
using quill::sim::Motion;

constexpr u32 kCpad = KEY_CPAD_RIGHT | KEY_CPAD_LEFT | KEY_CPAD_UP | KEY_CPAD_DOWN;

void scanAfterSample() {
  inputtest::sample();
  hidScanInput();
}

TEST(CirclePad, PositionAndDirectionBits) {
  struct Row {
    s16 dx, dy;
    u32 directions;
  };
  // The direction bits begin past 40 each way; the pad's reach is 156.
  static const Row rows[] = {
      {0, 0, 0},
      {40, -40, 0},
      {41, 0, KEY_CPAD_RIGHT},
      {0, 41, KEY_CPAD_UP},
      {-156, -156, KEY_CPAD_LEFT | KEY_CPAD_DOWN},
      {156, 100, KEY_CPAD_RIGHT | KEY_CPAD_UP},
  };
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.dx << "," << r.dy);
      ASSERT_TRUE(inputDevice().moveCircle({r.dx, r.dy}));
      scanAfterSample();
      circlePosition pos{1, 1};
      hidCircleRead(&pos);
      EXPECT_EQ(pos.dx, r.dx);
      EXPECT_EQ(pos.dy, r.dy);
      EXPECT_EQ(hidKeysHeld() & kCpad, r.directions);
      EXPECT_EQ(hidKeysHeld() & ~kCpad, 0u);
    }
    EXPECT_FALSE(inputDevice().moveCircle({157, 0})) << "beyond the pad's reach";
    EXPECT_FALSE(inputDevice().moveCircle({0, -157}));
    hidExit();
    srvExit();
  });
}

// A sensor's section is written only while it is enabled: before, the reading stays 0, and
// after Disable the last reading stays while the ring stands still. The gyroscope's ring is
// 32 entries long, so a reader that wrapped it at 8 would read an old entry.
TEST(MotionSensors, OnlyWhileEnabled) {
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    inputDevice().setAccel({1, -2, 3});
    inputDevice().setGyro({-4, 5, -6});
    scanAfterSample();
    accelVector accel{9, 9, 9};
    angularRate gyro{9, 9, 9};
    hidAccelRead(&accel);
    hidGyroRead(&gyro);
    EXPECT_EQ(accel.x, 0);
    EXPECT_EQ(gyro.z, 0);
    EXPECT_EQ(hidModule().accel().index(), 0u);

    ASSERT_EQ(HIDUSER_EnableAccelerometer(), 0);
    ASSERT_EQ(HIDUSER_EnableGyroscope(), 0);
    for (s16 n = 1; n <= 12; n++) {
      inputDevice().setGyro({n, static_cast<s16>(-n), static_cast<s16>(2 * n)});
      scanAfterSample();
    }
    EXPECT_EQ(hidModule().gyro().index(), 12u);
    EXPECT_EQ(hidModule().accel().index(), 12u % 8);
    hidAccelRead(&accel);
    hidGyroRead(&gyro);
    EXPECT_EQ(accel.x, 1);
    EXPECT_EQ(accel.y, -2);
    EXPECT_EQ(accel.z, 3);
    EXPECT_EQ(gyro.x, 12);
    EXPECT_EQ(gyro.y, -12);
    EXPECT_EQ(gyro.z, 24);

    ASSERT_EQ(HIDUSER_DisableAccelerometer(), 0);
    ASSERT_EQ(HIDUSER_DisableGyroscope(), 0);
    inputDevice().setAccel({7, 7, 7});
    scanAfterSample();
    hidAccelRead(&accel);
    EXPECT_EQ(accel.x, 1);
    EXPECT_EQ(hidModule().gyro().index(), 12u);
    hidExit();
    srvExit();
  });
}

// The repeat, scan by scan, with a delay of 3 and an interval of 2: a button down repeats at
// once, then 3 scans later, then every 2; another button going down starts the delay again.
TEST(KeyRepeat, DelayThenInterval) {
  struct Scan {
    u32 press, release;
    u32 repeat;
  };
  static const Scan scans[] = {
      {KEY_A, 0, KEY_A}, {0, 0, 0},     {0, 0, 0}, {0, 0, KEY_A},  // the delay
      {0, 0, 0},         {0, 0, KEY_A},                            // the interval
      {KEY_B, 0, KEY_B}, {0, 0, 0},     {0, 0, 0}, {0, 0, KEY_A | KEY_B}, {0, KEY_A | KEY_B, 0},
      {0, 0, 0},
  };
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    hidSetRepeatParameters(3, 2);
    int n = 0;
    for (const Scan& s : scans) {
      SCOPED_TRACE(n++);
      inputDevice().press(s.press);
      inputDevice().release(s.release);
      scanAfterSample();
      EXPECT_EQ(hidKeysDownRepeat(), s.repeat);
    }
    hidExit();
    srvExit();
  });
}

// Waiting for an event: a pending signal satisfies a wait that does not ask for the next
// one, and an event id past the five is refused as no handle.
TEST(HidEvents, WaitForEvent) {
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    EXPECT_EQ(hidWaitForEvent(HIDEVENT_PAD0, false), ipctest::kInvalidHandle) << "before hidInit";
    ASSERT_EQ(hidInit(), 0);
    ASSERT_EQ(HIDUSER_EnableAccelerometer(), 0);
    inputtest::sample();
    EXPECT_EQ(hidWaitForEvent(HIDEVENT_Accel, false), 0);
    // The next sample comes with the next vertical blank.
    EXPECT_EQ(hidWaitForEvent(HIDEVENT_PAD0, true), 0);
    EXPECT_EQ(hidWaitForEvent(HIDEVENT_MAX, false), ipctest::kInvalidHandle);
    hidExit();
    srvExit();
  });
}

}  // namespace
