// The time of day from the kernel's date/time record: the arithmetic, and the hook against the
// simulated kernel's clock.
#include <gtest/gtest.h>

#include "sim/kernel/clock.h"

#include "source/internal.h"
#include "tests/spine/spine_test.h"

namespace {

constexpr u64 kEpochMs = 2208988800000ULL;  // 1970-01-01 00:00 in milliseconds since 1900
constexpr u64 kTicksPerSecond = 268123480;
constexpr u64 kSomeTick = 0x123456789ULL;

struct TimeCase {
  const char* name;
  u64 dateTime;
  u64 elapsedTicks;
  long seconds;
  long micros;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeOfDay : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeOfDay, CountsFrom1970WithTheTicksSinceTheRecord) {
  const TimeCase& c = GetParam();
  datetime_t record = {c.dateTime, kSomeTick};
  timeval tv{-1, -1};
  timeOfDayFromRecord(record, kSomeTick + c.elapsedTicks, &tv);
  EXPECT_EQ(tv.tv_sec, c.seconds);
  EXPECT_EQ(tv.tv_usec, c.micros);
}

INSTANTIATE_TEST_SUITE_P(
    Time, TimeOfDay,
    testing::Values(TimeCase{"Epoch", kEpochMs, 0, 0, 0},
                    TimeCase{"OneSecondOfTicksLater", kEpochMs, kTicksPerSecond, 1, 0},
                    TimeCase{"MillisecondsAndHalfASecond", kEpochMs + 1234, kTicksPerSecond / 2, 1,
                             734000},
                    TimeCase{"OneTickIsLessThanAMicrosecond", kEpochMs, 1, 0, 0},
                    // 2026-01-01 00:00, and an hour of ticks since the record.
                    TimeCase{"AnHourAfterTheRecord", kEpochMs + 1767225600000ULL,
                             3600 * kTicksPerSecond, 1767225600 + 3600, 0},
                    // The offset is a 32-bit count of microseconds: past about 71 minutes it
                    // stays at its largest value, as the console's conversion saturates.
                    TimeCase{"OffsetSaturatesAt32Bits", kEpochMs + 1767225600000ULL,
                             90 * 60 * kTicksPerSecond, 1767225600 + 4294, 967295}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeOfDayHook, WithoutATimeValueOnlyClearsTheZone) {
  struct timezone zone = {5, 5};
  EXPECT_EQ(__quillrt_gtod(nullptr, nullptr, &zone), 0);
  EXPECT_EQ(zone.tz_minuteswest, 0);
  EXPECT_EQ(zone.tz_dsttime, 0);
  EXPECT_EQ(__quillrt_gtod(nullptr, nullptr, nullptr), 0);
}

TEST(TimeOfDayHook, ReadsTheKernelsRecordAndTick) {
  timeval hook{}, expected{};
  datetime_t record{};
  int rc = -1;
  auto result = quill::test::runGuest({}, [&](int, char**) {
    // The hook reads the tick once; the read here comes one kernel call later.
    rc = __quillrt_gtod(nullptr, &hook, nullptr);
    record = getSysTime();
    timeOfDayFromRecord(record, svcGetSystemTick() - quill::sim::kKernelCallTicks, &expected);
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(hook.tv_sec, expected.tv_sec);
  EXPECT_EQ(hook.tv_usec, expected.tv_usec);
  // Simulated runs start on 2026-01-01.
  EXPECT_GE(record.date_time, kEpochMs + 1767225600000ULL);
  EXPECT_GE(hook.tv_sec, 1767225600);
}

}  // namespace
