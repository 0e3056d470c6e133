// The simulated "gsp::Gpu" service: malformed requests, the GPU right, the relay queues it
// fills at each vertical blank, the framebuffer descriptions it hands the display, and the
// saved system area of VRAM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/allocator/linear.h>
#include <3ds/services/gspgpu.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sim/hw/display.h"
#include "tests/gpu/gsp_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using gsptest::hardware;
using gsptest::service;
using quill::sim::FramebufferDesc;
using quill::sim::Screen;

// The pseudo-handle by which a process names itself. The rows below also use it as a valid handle
// of the wrong kind, where an event is wanted.
constexpr u32 kProcess = 0xFFFF8001;
constexpr u32 kEvent = 0xEEEEEEEE;  // in a request table: stands for an event of the process
// Returned to a session that asks for the right while another session holds it; the owner asking
// again gets 0.
constexpr Result kRightHeld = static_cast<Result>(0xC8A03BF0);
// Returned when a session releases a right it does not hold, whether it is free or another session
// has it.
constexpr Result kRightNotHeld = static_cast<Result>(0xE0A03BEA);
constexpr Result kNothingSaved = static_cast<Result>(0xE0A03BEF);

// Sends `words` as they stand on the GPU session; the service's result.
Result sendRaw(const std::vector<u32>& words) {
  // Request and reply share this buffer: word 0 is the command header, and the reply puts its
  // result in word 1.
  u32* cmd = getThreadCommandBuffer();
  std::copy(words.begin(), words.end(), cmd);
  const Result rc = svcSendSyncRequest(gspGpuHandle);
  // If the send itself failed there is no reply, and cmd[1] may still hold the request's own first
  // parameter, so the kernel's result is returned instead.
  return R_FAILED(rc) ? rc : static_cast<Result>(cmd[1]);
}

// Keeps the matching lines in file order, so note i can be paired with request i.
std::vector<std::string> gspNotes(const std::string& path) {
  std::ifstream trace(path);
  std::vector<std::string> notes;
  for (std::string line; std::getline(trace, line);) {
    if (line.find(" gsp::Gpu note ") != std::string::npos) notes.push_back(line);
  }
  return notes;
}

// Sends each row raw, since the library's wrappers would build well-formed requests, then checks
// two things: the result in the reply and, once the run is over, the name in the trace. Later rows
// rely on earlier refusals leaving no state behind: the refused registration must not count as one
// when UnregisterInterruptRelayQueue is sent, nor the refused AcquireRight as holding the right
// when ReleaseRight is.
TEST(GspService, AnswersMalformedRequestsWithAnErrorAndATraceLine) {
  struct Case {
    const char* name;
    std::vector<u32> words;
    Result result;
    const char* named;  // the result's name in the trace
  };
  // A header holds the command number in its upper half, the count of plain words from bit 6 and
  // the count of handle-passing words in the low bits. So 0x000501C0 announces 7 plain words where
  // 0x00050200 announces 8, and 0x00080082 announces 2 plus 2: a 0 describing one handle, then the
  // handle. The VRAM row ends at 0x1F600100, 0x100 past the end. The table is static so that the
  // lambda can use it without a capture.
  static const std::vector<Case> cases = {
      {"SetBufferSwap a word short",
       {0x000501C0, 0, 0, 0, 0, 0, 0, 0},
       static_cast<Result>(0xD9001830),
       "InvalidCommandShape"},
      {"a command the service does not have",
       {0x00990000},
       static_cast<Result>(0xD900182F),
       "UnknownCommand"},
      {"SetBufferSwap to screen 2",
       {0x00050200, 2, 0, 0, 0, 0, 0, 0, 0},
       static_cast<Result>(0xE0E03BFD),
       "GspInvalidScreen"},
      {"FlushDataCache with an event for the process",
       {0x00080082, 0x1F000000, 4, 0, kEvent},
       static_cast<Result>(0xE1003BF7),
       "GspWrongHandle"},
      {"FlushDataCache of memory the process does not have",
       {0x00080082, 0x1000, 0x100, 0, kProcess},
       static_cast<Result>(0xE0E03BF5),
       "GspInvalidAddress"},
      {"FlushDataCache running past the end of VRAM",
       {0x00080082, 0x1F5FFF00, 0x200, 0, kProcess},
       static_cast<Result>(0xE0E03BF5),
       "GspInvalidAddress"},
      {"RegisterInterruptRelayQueue with the process for the event",
       {0x00130042, 1, 0, kProcess},
       static_cast<Result>(0xE1003BF7),
       "GspWrongHandle"},
      {"AcquireRight with an event for the process",
       {0x00160042, 0, 0, kEvent},
       static_cast<Result>(0xE1003BF7),
       "GspWrongHandle"},
      {"UnregisterInterruptRelayQueue with nothing registered",
       {0x00140000},
       static_cast<Result>(0xE0A03BF8),
       "GspNotRegistered"},
      {"RestoreVramSysArea with nothing saved", {0x001A0000}, kNothingSaved, "GspNothingSaved"},
      {"ReleaseRight without the right", {0x00170000}, kRightNotHeld, "GspRightNotHeld"},
  };
  const std::string tracePath = testing::TempDir() + "gsp_malformed.trace";
  FILE* trace = std::fopen(tracePath.c_str(), "w");
  quill::sim::RunOptions options;
  options.trace = trace;
  gsptest::runApp(options, [] {
    // A failed ASSERT leaves only this lambda, so the trace is still closed below.
    ASSERT_EQ(gspInit(), 0);
    Handle event;
    ASSERT_EQ(svcCreateEvent(&event, RESET_ONESHOT), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<u32> words = c.words;
      // The event's handle is known only at run time, so it is put into a copy of the row; the
      // table itself stays constant.
      std::replace(words.begin(), words.end(), kEvent, event);
      EXPECT_EQ(sendRaw(words), c.result);
    }
    svcCloseHandle(event);
    gspExit();
  });
  // Closing flushes what is still buffered; the file must be complete before it is read back.
  std::fclose(trace);
  const std::vector<std::string> notes = gspNotes(tracePath);
  // One note for each request, no more and no fewer. This has to be fatal, because the loop
  // indexes both lists with the same i.
  ASSERT_EQ(notes.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    // The arrow before and the colon after make the whole name match, not just a part of a longer
    // one.
    EXPECT_THAT(notes[i], testing::HasSubstr(std::string("-> ") + cases[i].named + ": "))
        << cases[i].name;
  }
}

TEST(GspService, OneSessionHoldsTheRightAtATime) {
  gsptest::runApp({}, [] {
    ASSERT_EQ(gspInit(), 0);
    Handle other;
    ASSERT_EQ(srvGetServiceHandle(&other, "gsp::Gpu"), 0);
    const Handle mine = gspGpuHandle;
    // The library sends its commands on the global gspGpuHandle, so swapping it for one call makes
    // that call come from the second session.
    const auto asOther = [&](auto command) {
      gspGpuHandle = other;
      const Result rc = command();
      gspGpuHandle = mine;
      return rc;
    };

    EXPECT_EQ(GSPGPU_AcquireRight(0), 0);
    EXPECT_EQ(GSPGPU_AcquireRight(0), 0) << "the owner may ask again";
    EXPECT_EQ(service().rightOwner(), &gsptest::session());
    EXPECT_EQ(asOther([] { return GSPGPU_AcquireRight(0); }), kRightHeld);
    // The refused release must also leave the owner alone: the next line still succeeds for the
    // first session.
    EXPECT_EQ(asOther([] { return GSPGPU_ReleaseRight(); }), kRightNotHeld);
    EXPECT_EQ(GSPGPU_ReleaseRight(), 0);
    EXPECT_EQ(service().rightOwner(), nullptr);

    EXPECT_EQ(asOther([] { return GSPGPU_AcquireRight(0); }), 0);
    EXPECT_EQ(GSPGPU_AcquireRight(0), kRightHeld);
    svcCloseHandle(other);  // a session that goes gives the right back
    EXPECT_EQ(GSPGPU_AcquireRight(0), 0);
    GSPGPU_ReleaseRight();
    gspExit();
  });
}

TEST(GspService, RestoresTheVramItSaved) {
  gsptest::runApp({}, [] {
    ASSERT_EQ(gspInit(), 0);
    // The simulated VRAM can be reached at its console address, so the test writes through a plain
    // pointer.
    auto* vram = reinterpret_cast<u8*>(uintptr_t{0x1F000000});
    const size_t size = 0x600000;
    // One mark in each 0x1000 bytes, the low byte of the block's number: offset 0x5000 holds 5,
    // and 0x100000 starts again at 0.
    for (size_t i = 0; i < size; i += 0x1000) vram[i] = static_cast<u8>(i >> 12);
    // The last mark of the loop is at 0x5FF000; this one shows whether the final bytes are saved
    // too.
    vram[size - 1] = 0x5A;
    EXPECT_EQ(GSPGPU_SaveVramSysArea(), 0);
    // Without overwriting, a restore that did nothing would pass.
    std::memset(vram, 0xCC, size);
    EXPECT_EQ(GSPGPU_RestoreVramSysArea(), 0);
    // Gathered into one flag, so a broken restore gives one failure and not up to 1536.
    bool same = vram[size - 1] == 0x5A;
    for (size_t i = 0; i < size; i += 0x1000) same = same && vram[i] == static_cast<u8>(i >> 12);
    EXPECT_TRUE(same);
    gspExit();
  });
}

// Every vertical blank pushes VBlank0 then VBlank1 and signals the relay event; with nobody
// draining, the ring fills at 52 entries and the next interrupt only sets err.
TEST(GspService, FillsEachClientsRingAtEveryVerticalBlank) {
  gsptest::runApp({}, [] {
    gsptest::Client c = gsptest::connect();
    EXPECT_EQ(c.index, 0);
    // A wait of 0 only polls; this is the kernel's timeout result, so nothing has signalled the
    // event yet.
    EXPECT_EQ(svcWaitSynchronization(c.event, 0), static_cast<Result>(0x09401BFE));
    gsptest::waitFrames(1);
    EXPECT_EQ(svcWaitSynchronization(c.event, 0), 0) << "the relay event was signalled";
    // The shift binds before the mask, so this reads the count and err bytes together: 2 means
    // count 2 and err 0.
    EXPECT_EQ(gsptest::header(c.queue()) >> 8 & 0xFFFF, 2u) << "two entries, err clear";
    // The entries, one byte each, start at 0xC, behind the header.
    EXPECT_EQ(c.queue()[0xC], GSPGPU_EVENT_VBlank0);
    EXPECT_EQ(c.queue()[0xD], GSPGPU_EVENT_VBlank1);

    // 27 blanks in all push 54 interrupts at 52 places, so the last two are dropped.
    gsptest::waitFrames(26);
    const u32 full = gsptest::header(c.queue());
    EXPECT_EQ(full >> 8 & 0xFF, 52u);
    EXPECT_EQ(full >> 16 & 0xFF, 1u) << "err: an interrupt was dropped";
    EXPECT_EQ(full & 0xFF, 0u) << "cur does not move on a push";
    // Entry 51 is the ring's last, at byte 0x3F. Odd entries hold VBlank1, so the dropped pair has
    // overwritten nothing here.
    EXPECT_EQ(c.queue()[0xC + 51], GSPGPU_EVENT_VBlank1);

    // A second client gets the next queue of the same block.
    Handle second, event, block;
    // Starts at a value no queue should get, so an index that was never stored shows.
    u8 index = 0xFF;
    ASSERT_EQ(srvGetServiceHandle(&second, "gsp::Gpu"), 0);
    svcCreateEvent(&event, RESET_ONESHOT);
    const Handle mine = gspGpuHandle;
    gspGpuHandle = second;
    EXPECT_EQ(GSPGPU_RegisterInterruptRelayQueue(event, 1, &block, &index), 0);
    gspGpuHandle = mine;
    EXPECT_EQ(index, 1);
    gsptest::waitFrames(1);
    // Queues are 0x40 bytes apart: 0xC of header and 52 entries. The second one counts only the
    // blank since it was registered.
    EXPECT_EQ(gsptest::header(c.queue() + 0x40) >> 8 & 0xFF, 2u);
    svcCloseHandle(block);
    svcCloseHandle(event);
    svcCloseHandle(second);
    gsptest::disconnect(c);
  });
}

// SetBufferSwap and the shared framebuffer-info blocks both set what a screen shows, from the
// next vertical blank on.
TEST(GspService, HandsTheDisplayNewDescriptionsAtTheNextVerticalBlank) {
  gsptest::runApp({}, [] {
    gsptest::Client c = gsptest::connect();
    // 400 columns of 240 pixels, 3 bytes each: the framebuffer is stored column by column, 720
    // bytes to a column.
    u8* pixels = static_cast<u8*>(linearAlloc(240 * 3 * 400));
    std::memset(pixels, 0, 240 * 3 * 400);
    // Columns run from bottom to top, so the top left pixel is number 239 of the first one, and
    // red is the last of its three bytes.
    pixels[239 * 3 + 2] = 0xFF;  // (0, 0) red
    GSPGPU_FramebufferInfo top = {
        0, static_cast<u32>(reinterpret_cast<uintptr_t>(pixels)), 0, 720, 0x141, 0, 0};
    EXPECT_EQ(GSPGPU_FlushDataCache(pixels, 240 * 3 * 400), 0);
    ASSERT_EQ(GSPGPU_SetBufferSwap(0, &top), 0);
    const FramebufferDesc expected = FramebufferDesc::fromWords(&top.active_framebuf);
    // The service has the description at once, while the display keeps the old one until the
    // blank.
    EXPECT_EQ(service().lastDescription(Screen::Top), expected);
    EXPECT_NE(hardware().display.shown(Screen::Top), expected) << "shown before its frame";
    gsptest::waitFrames(1);
    EXPECT_EQ(hardware().display.shown(Screen::Top), expected);
    const std::vector<uint8_t> rgb = hardware().display.render(Screen::Top);
    // The first two pixels of the top row, red first, unlike the bytes in the framebuffer.
    EXPECT_THAT(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6),
                testing::ElementsAre(0xFF, 0, 0, 0, 0, 0));

    // The lower screen's block: slot 1 filled, index 1, then the update flag.
    vu8* info = c.info(1);
    const u32 bottom[7] = {1, 0x14000000, 0, 720, 0x1, 1, 0};
    // Slot 1 lies behind 4 header bytes and slot 0's seven words: 4 + 28 = 0x20.
    std::memcpy(const_cast<u8*>(info + 0x20), bottom, sizeof bottom);
    info[0] = 1;
    // Set last: the flag offers the block to the service, which must not find it half filled.
    info[1] = 1;
    gsptest::waitFrames(1);
    EXPECT_EQ(info[1], 0) << "the update flag is cleared once taken";
    EXPECT_EQ(service().lastDescription(Screen::Bottom), FramebufferDesc::fromWords(bottom));
    EXPECT_EQ(hardware().display.shown(Screen::Bottom), FramebufferDesc::fromWords(bottom));
    EXPECT_EQ(hardware().display.shown(Screen::Top), expected) << "the other screen stays";

    // Forcing the LCDs black hides both screens from the next frame until it is lifted.
    EXPECT_EQ(GSPGPU_SetLcdForceBlack(1), 0);
    gsptest::waitFrames(1);
    EXPECT_TRUE(hardware().display.forcedBlack());
    EXPECT_EQ(hardware().display.render(Screen::Top)[0], 0);
    EXPECT_EQ(GSPGPU_SetLcdForceBlack(0), 0);
    gsptest::waitFrames(1);
    // Red again without another swap, so forcing black did not lose the description.
    EXPECT_EQ(hardware().display.render(Screen::Top)[0], 0xFF);

    linearFree(pixels);
    gsptest::disconnect(c);
  });
}

}  // namespace
