// The CPU setting with the runtime's own choice (no speed-up), and the power service client's
// session count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/os.h>
#include <3ds/services/ptmsysm.h>
#include <3ds/srv.h>

#include "tests/input/input_guest.h"
#include "tests/input/speedup_expect.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::kernelCallsOf;
using ipctest::received;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Speedup, DefaultSendsZeroOnEveryModel) {
  inputtest::expectSpeedupSends(0);
}

// Each call sends its own request, true as 3 and false as 0, so the service records both in call
// order.
TEST(Speedup, SetSpeedupEnableSendsTheNewChoiceAtOnce) {
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    osSetSpeedupEnable(true);
    osSetSpeedupEnable(false);
    EXPECT_THAT(inputtest::ptmSysm().cpuSettings(), ElementsAre(3, 0));
    EXPECT_FALSE(__vexo_speedup) << "the choice the next resume sends";
    srvExit();
  });
}

TEST(Speedup, UnreachablePowerServiceSendsNothing) {
  quill::sim::RunOptions options;
  options.refuse = {"ptm:sysm"};
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    // The one request is the lookup that srv: refuses. With no session there is neither a command
    // to send nor a handle to close.
    EXPECT_THAT(kernelCallsOf(__vexo_speedup_config), ElementsAre("SendSyncRequest"));
    EXPECT_TRUE(received("ptm:sysm").empty());
    // The count is back at 0: the next open asks the service manager again.
    EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(ptmSysmInit(), ipctest::kServiceNotFound); }),
                ElementsAre("SendSyncRequest"));
    // Neither failed open left a count behind, so this exit has nothing to close and makes no
    // kernel call.
    EXPECT_THAT(kernelCallsOf(ptmSysmExit), IsEmpty());
    srvExit();
  });
}

TEST(Speedup, PowerSessionIsCounted) {
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(ptmSysmInit(), 0); }), ElementsAre("SendSyncRequest"));
    // The second open only raises the count from 1 to 2 and shares the session; the exit after it
    // brings the count back to 1, again without a kernel call.
    EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(ptmSysmInit(), 0); }), IsEmpty());
    EXPECT_THAT(kernelCallsOf(ptmSysmExit), IsEmpty());
    EXPECT_EQ(PTMSYSM_ConfigureNew3DSCPU(1), 0) << "the session is still open";
    EXPECT_THAT(kernelCallsOf(ptmSysmExit), ElementsAre("CloseHandle"));
    // The last exit closed the session, so the kernel refuses this request and the service records
    // only the earlier one.
    EXPECT_EQ(PTMSYSM_ConfigureNew3DSCPU(1), ipctest::kInvalidHandle);
    EXPECT_THAT(inputtest::ptmSysm().cpuSettings(), ElementsAre(1));
    srvExit();
  });
}

}  // namespace
