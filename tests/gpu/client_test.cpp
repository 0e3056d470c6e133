// The GPU service client: the exact words of its commands as the service received them, the
// output rules, and the session's reference count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/services/gspgpu.h>
#include <3ds/svc.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/gpu/gsp_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::address;
using ipctest::kernelCallsOf;
using ipctest::kUntouched;
using ipctest::lastRequestWords;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The pseudo-handle for the current process. It stands as the last word of the requests that pass
// a process, and nothing opens or closes it.
constexpr u32 kProcess = 0xFFFF8001;
// Result is signed and these values have the top bit set, so they need the cast and compare as
// negative, which means failure.
constexpr Result kRightNotHeld = static_cast<Result>(0xE0A03BEA);
constexpr Result kAlreadyRegistered = static_cast<Result>(0xE0A03BF9);

// Word 0 packs the command number, the count of plain words and the count of handle words:
// 0x00160042 is command 0x16 with 1 plain word and 2 handle words, so three words follow it.
TEST(GspClient, SendsEachCommandAsItsWords) {
  gsptest::runApp({}, [] {
    ASSERT_EQ(gspInit(), 0);
    Handle event;
    ASSERT_EQ(svcCreateEvent(&event, RESET_ONESHOT), 0);
    // Static, so that the FlushDataCache lambda can name it without a capture.
    static u8 buffer[0x100];
    GSPGPU_FramebufferInfo info = {1, 0x14000000, 0x14100000, 720, 0x141, 1, 0};
    GSPGPU_CaptureInfo capture;
    Handle block;
    u8 index;

    struct Case {
      const char* name;
      std::function<void()> send;
      std::vector<u32> words;
    };
    // The cases run in this order on one live session: the right is taken first and released last,
    // and the relay queue is registered before it is unregistered. Moving a case can change what
    // the service answers to the later ones.
    const Case cases[] = {
        {"AcquireRight: flags, then the process as a shared handle",
         [] { GSPGPU_AcquireRight(0); },
         {0x00160042, 0, 0x00000000, kProcess}},
        {"SetBufferSwap: screen, then the seven words of the description in field order",
         [&] { GSPGPU_SetBufferSwap(1, &info); },
         {0x00050200, 1, 1, 0x14000000, 0x14100000, 720, 0x141, 1, 0}},
        {"FlushDataCache: address, size, then the process",
         [] { GSPGPU_FlushDataCache(buffer, sizeof buffer); },
         {0x00080082, address(buffer), 0x100, 0x00000000, kProcess}},
        {"SetLcdForceBlack", [] { GSPGPU_SetLcdForceBlack(1); }, {0x000B0040, 1}},
        {"TriggerCmdReqQueue: no words, the queue is in the shared memory",
         [] { GSPGPU_TriggerCmdReqQueue(); },
         {0x000C0000}},
        {"RegisterInterruptRelayQueue: flags, then the event as a shared handle",
         [&] { GSPGPU_RegisterInterruptRelayQueue(event, 1, &block, &index); },
         {0x00130042, 1, 0x00000000, event}},
        {"UnregisterInterruptRelayQueue",
         [] { GSPGPU_UnregisterInterruptRelayQueue(); },
         {0x00140000}},
        {"ImportDisplayCaptureInfo",
         [&] { GSPGPU_ImportDisplayCaptureInfo(&capture); },
         {0x00180000}},
        {"SaveVramSysArea", [] { GSPGPU_SaveVramSysArea(); }, {0x00190000}},
        {"RestoreVramSysArea", [] { GSPGPU_RestoreVramSysArea(); }, {0x001A0000}},
        {"ReleaseRight", [] { GSPGPU_ReleaseRight(); }, {0x00170000}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.send();
      // The match covers the length too, so a missing or extra word fails. It has to come before
      // the next send, because only the latest request is looked at.
      EXPECT_THAT(lastRequestWords("gsp::Gpu"), ElementsAreArray(c.words));
    }
    // This handle was filled in by the RegisterInterruptRelayQueue case, so that case must have
    // run.
    svcCloseHandle(block);
    svcCloseHandle(event);
    gspExit();
  });
}

TEST(GspClient, ImportDisplayCaptureInfoCopiesOnlyOnSuccessInCaptureOrder) {
  gsptest::runApp({}, [] {
    ASSERT_EQ(gspInit(), 0);
    GSPGPU_CaptureInfo capture;
    // A pattern no expected result contains, so that even a partial write shows against the copy
    // taken next.
    std::memset(&capture, 0xA5, sizeof capture);
    const GSPGPU_CaptureInfo untouched = capture;

    // Without the right the service refuses: the record must stay exactly as it was.
    EXPECT_EQ(GSPGPU_ImportDisplayCaptureInfo(&capture), kRightNotHeld);
    EXPECT_EQ(std::memcmp(&capture, &untouched, sizeof capture), 0);

    ASSERT_EQ(GSPGPU_AcquireRight(0), 0);
    // Stride and format differ within each screen and between the two (480 and 0x142, 720 and
    // 0x1), so swapped fields or swapped screens cannot pass.
    GSPGPU_FramebufferInfo top = {0, 0x14000000, 0x14100000, 480, 0x142, 0, 0};
    GSPGPU_FramebufferInfo bottom = {1, 0x14200000, 0, 720, 0x1, 1, 0};
    GSPGPU_SetBufferSwap(0, &top);
    GSPGPU_SetBufferSwap(1, &bottom);
    EXPECT_EQ(GSPGPU_ImportDisplayCaptureInfo(&capture), 0);
    // Each entry: both addresses, then the format before the stride.
    const u32 expected[] = {0x14000000, 0x14100000, 0x142, 480, 0x14200000, 0, 0x1, 720};
    EXPECT_EQ(std::memcmp(&capture, expected, sizeof expected), 0);

    // A kernel failure writes nothing either.
    const Handle session = gspGpuHandle;
    // Handle 0 names no session, so the send itself fails in the kernel and no reply arrives. The
    // real handle is kept because the release and exit below need it.
    gspGpuHandle = 0;
    // The successful import overwrote the pattern, so it is laid down again before the comparison.
    std::memset(&capture, 0xA5, sizeof capture);
    EXPECT_EQ(GSPGPU_ImportDisplayCaptureInfo(&capture), ipctest::kInvalidHandle);
    EXPECT_EQ(std::memcmp(&capture, &untouched, sizeof capture), 0);
    gspGpuHandle = session;
    GSPGPU_ReleaseRight();
    gspExit();
  });
}

TEST(GspClient, RegisterInterruptRelayQueueWritesBothOutputsWhateverTheResult) {
  gsptest::runApp({}, [] {
    ASSERT_EQ(gspInit(), 0);
    Handle event, block = kUntouched;
    u8 index = 0xA5;
    ASSERT_EQ(svcCreateEvent(&event, RESET_ONESHOT), 0);
    ASSERT_EQ(GSPGPU_RegisterInterruptRelayQueue(event, 1, &block, &index), 0);
    EXPECT_NE(block, kUntouched);
    EXPECT_EQ(index, 0);
    // Closed here because the variable is overwritten below and the handle would be lost.
    svcCloseHandle(block);

    // Registered already: refused, and still both outputs take their reply words (here what
    // the refusal left in the buffer: word 2 the request's descriptor, word 4 a stale word).
    u32* cmd = getThreadCommandBuffer();
    // The request fills words 0 to 3 only (header, flags, descriptor, event), so a value planted
    // in word 4 survives the refused call and comes out as the block.
    cmd[4] = 0x12345678;
    block = kUntouched;
    index = 0xA5;
    EXPECT_EQ(GSPGPU_RegisterInterruptRelayQueue(event, 1, &block, &index), kAlreadyRegistered);
    EXPECT_EQ(block, 0x12345678u);
    // The low byte of word 2, the descriptor 0x00000000, not an index the service assigned.
    EXPECT_EQ(index, 0);

    // Null outputs are skipped.
    EXPECT_EQ(GSPGPU_RegisterInterruptRelayQueue(event, 1, nullptr, nullptr), kAlreadyRegistered);

    // A kernel failure writes neither.
    const Handle session = gspGpuHandle;
    gspGpuHandle = 0;
    block = kUntouched;
    index = 0xA5;
    EXPECT_EQ(GSPGPU_RegisterInterruptRelayQueue(event, 1, &block, &index),
              ipctest::kInvalidHandle);
    EXPECT_EQ(block, kUntouched);
    EXPECT_EQ(index, 0xA5);
    gspGpuHandle = session;

    GSPGPU_UnregisterInterruptRelayQueue();
    svcCloseHandle(event);
    gspExit();
  });
}

// The reference count goes 1, 2, 1, 0 over two inits and two exits; only the first init and the
// last exit reach the kernel.
TEST(GspClient, InitConnectsOnceAndTheLastExitCloses) {
  gsptest::runApp({}, [] {
    EXPECT_EQ(gspInit(), 0);
    const Handle session = gspGpuHandle;
    EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(gspInit(), 0); }), IsEmpty());
    EXPECT_THAT(kernelCallsOf([] { gspExit(); }), IsEmpty());
    EXPECT_EQ(GSPGPU_SetLcdForceBlack(0), 0) << "the session closed early";
    EXPECT_THAT(kernelCallsOf([] { gspExit(); }), ElementsAre("CloseHandle"));
    EXPECT_EQ(gspGpuHandle, session) << "the handle keeps its stale value";
    EXPECT_EQ(svcSendSyncRequest(session), ipctest::kInvalidHandle);
    // The count is already 0, so the stale handle must not be closed again.
    EXPECT_THAT(kernelCallsOf([] { gspExit(); }), IsEmpty()) << "one exit too many";
  });
}

TEST(GspClient, AFailedLookupGivesTheReferenceBack) {
  quill::sim::RunOptions options;
  options.refuse = {"gsp::Gpu"};
  gsptest::runApp(options, [] {
    EXPECT_EQ(gspInit(), ipctest::kServiceNotFound);
    // Not counted: the next init asks again rather than reporting a session it has not.
    EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(gspInit(), ipctest::kServiceNotFound); }),
                ElementsAre("SendSyncRequest"));
    // With no reference held after two failed inits, exit has nothing to close.
    EXPECT_THAT(kernelCallsOf([] { gspExit(); }), IsEmpty());
  });
}

}  // namespace
