/*
 * Runs __vexo_speedup_config in a fresh simulated app per console model, then checks its kernel
 * calls, the request received and the setting recorded.
 */
#include "tests/input/speedup_expect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/os.h>
#include <3ds/srv.h>

#include "tests/input/input_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace inputtest {

void expectSpeedupSends(uint32_t setting) {
  using ::testing::ElementsAre;
  for (auto model : {quill::sim::Model::Old, quill::sim::Model::New}) {
    SCOPED_TRACE(model == quill::sim::Model::New ? "new" : "old");
    quill::sim::RunOptions options;
    options.model = model;
    inputtest::runApp(options, [&] {
      ASSERT_EQ(srvInit(), 0);
      // The first request gets the session from srv:, the second carries the command.
      EXPECT_THAT(ipctest::kernelCallsOf(__vexo_speedup_config),
                  ElementsAre("SendSyncRequest", "SendSyncRequest", "CloseHandle"));
      ASSERT_EQ(ipctest::received("ptm:sysm").size(), 1u);
      // 0x0040 in the header is 1 << 6: one normal word, the setting.
      EXPECT_THAT(ipctest::received("ptm:sysm")[0].words, ElementsAre(0x08180040u, setting));
      EXPECT_THAT(ptmSysm().cpuSettings(), ElementsAre(setting));
      srvExit();
    });
  }
}

}  // namespace inputtest
