// The input client: its connection, the exact words of its commands, and what a scan makes of
// the shared memory, from hand-written sections (the edge cases) and from the service's own
// samples (the whole path from a button to hidKeysDown).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <3ds/allocator/mappable.h>
#include <3ds/env.h>
#include <3ds/services/hid.h>
#include <3ds/services/irrst.h>
#include <3ds/services/ptmsysm.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "tests/input/input_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using inputtest::hidModule;
using inputtest::inputDevice;
using ipctest::kernelCallsOf;
using ipctest::received;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using quill::sim::Model;

quill::sim::RunOptions onModel(Model model) {
  quill::sim::RunOptions options;
  options.model = model;
  return options;
}

// A section header and the one ring entry it should name, written by hand into the input
// shared memory. Every other entry holds a button no row expects, so reading the wrong entry
// shows.
struct Section {
  u32 index;
  s64 latest, previous;  // the two ticks
  unsigned slot;         // the entry written
  u32 word0, word1;      // its first two words
};

constexpr u32 kWrongEntry = KEY_SELECT;

void writeSection(u32 header, u32 ring, u32 entryBytes, const Section& s) {
  uint8_t* memory = hidModule().memory()->data();
  std::memcpy(memory + header, &s.latest, 8);
  std::memcpy(memory + header + 8, &s.previous, 8);
  std::memcpy(memory + header + 0x10, &s.index, 4);
  for (size_t e = 0; e < 8; e++) {
    const u32 words[2] = {e == s.slot ? s.word0 : kWrongEntry, e == s.slot ? s.word1 : 1};
    std::memcpy(memory + ring + e * entryBytes, words, sizeof words);
  }
}

constexpr u32 touchWord(u16 x, u16 y) {
  return x | u32{y} << 16;
}

TEST(HidScan, SectionsAndEntries) {
  struct Row {
    const char* what;
    Section pad, touch;
    u32 held, down, up;
    u16 px, py;
  };
  constexpr Section kNoTouch{0, 0, 0, 0, touchWord(7, 7), 1};  // never written: not read
  static const Row rows[] = {
      {"a button goes down", {1, 200, 100, 1, KEY_A, 0}, kNoTouch, KEY_A, KEY_A, 0, 0, 0},
      {"held over a second scan", {1, 200, 100, 1, KEY_A, 0}, kNoTouch, KEY_A, 0, 0, 0, 0},
      {"index 0, equal ticks: no sample, so A goes up",
       {0, 300, 300, 0, KEY_B, 0},
       kNoTouch,
       0,
       0,
       KEY_A,
       0,
       0},
      {"the next sample with data: A down again",
       {2, 400, 300, 2, KEY_A, 0},
       kNoTouch,
       KEY_A,
       KEY_A,
       0,
       0,
       0},
      {"index 0, a negative tick: no sample",
       {0, -1, 400, 0, KEY_B, 0},
       kNoTouch,
       0,
       0,
       KEY_A,
       0,
       0},
      {"index 0, other ticks: entry 0 is read",
       {0, 500, 400, 0, KEY_B, 0},
       kNoTouch,
       KEY_B,
       KEY_B,
       0,
       0,
       0},
      {"index 9 reads the last entry",
       {9, 600, 500, 7, KEY_X, 0},
       kNoTouch,
       KEY_X,
       KEY_X,
       KEY_B,
       0,
       0},
      {"touch flag 0: the position still counts, KEY_TOUCH does not",
       {9, 600, 500, 7, KEY_X, 0},
       {1, 600, 500, 1, touchWord(12, 34), 0},
       KEY_X,
       0,
       0,
       12,
       34},
      {"touch flag set: KEY_TOUCH",
       {9, 600, 500, 7, KEY_X, 0},
       {2, 700, 600, 2, touchWord(319, 239), 1},
       KEY_X | KEY_TOUCH,
       KEY_TOUCH,
       0,
       319,
       239},
      {"touch section without a sample: position 0,0",
       {9, 600, 500, 7, KEY_X, 0},
       {0, 800, 800, 0, touchWord(5, 5), 1},
       KEY_X,
       0,
       KEY_TOUCH,
       0,
       0},
  };
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      writeSection(0x000, 0x028, 16, r.pad);
      writeSection(0x0A8, 0x0C8, 8, r.touch);
      EXPECT_THAT(kernelCallsOf(hidScanInput), IsEmpty());
      EXPECT_EQ(hidKeysHeld(), r.held);
      EXPECT_EQ(hidKeysDown(), r.down);
      EXPECT_EQ(hidKeysUp(), r.up);
      touchPosition pos{0xFFFF, 0xFFFF};
      hidTouchRead(&pos);
      EXPECT_EQ(pos.px, r.px);
      EXPECT_EQ(pos.py, r.py);
    }
    hidTouchRead(nullptr);  // ignored: nothing to write, nothing to crash on
    hidExit();
    srvExit();
  });
}

// Before hidInit and after hidExit nothing is mapped: the scan must find nothing, not read
// the address range it no longer owns.
TEST(HidScan, WithoutAConnectionFindsNothing) {
  inputtest::runApp({}, [] {
    hidScanInput();
    EXPECT_EQ(hidKeysHeld(), 0u);
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    inputDevice().press(KEY_START);
    inputDevice().touch({100, 200});
    inputtest::sample();
    hidScanInput();
    EXPECT_EQ(hidKeysHeld(), KEY_START | KEY_TOUCH);
    hidExit();
    hidScanInput();
    EXPECT_EQ(hidKeysHeld(), 0u);
    EXPECT_EQ(hidKeysUp(), KEY_START | KEY_TOUCH);
    touchPosition pos{1, 1};
    hidTouchRead(&pos);
    EXPECT_EQ(pos.px, 0);
    EXPECT_EQ(pos.py, 0);
    srvExit();
  });
}

// Without a hand-made sample: the services sample at every vertical blank and signal the
// pad's event (and the extra pad's) when they have.
TEST(HidScan, SampledAtEveryVerticalBlank) {
  inputtest::runApp(onModel(Model::New), [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    Handle memory, pad0, extraMemory, extraEvent;
    ASSERT_EQ(HIDUSER_GetHandles(&memory, &pad0, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(IRRST_GetHandles(&extraMemory, &extraEvent), 0);
    inputDevice().press(KEY_B | KEY_ZR);
    inputDevice().touch({160, 120});
    constexpr s64 kTwoFrames = s64{2} * 16'715'000;
    EXPECT_EQ(svcClearEvent(pad0), 0);
    EXPECT_EQ(svcClearEvent(extraEvent), 0);
    EXPECT_EQ(svcWaitSynchronization(pad0, kTwoFrames), 0);
    EXPECT_EQ(svcWaitSynchronization(extraEvent, kTwoFrames), 0);
    hidScanInput();
    EXPECT_EQ(hidKeysDown(), KEY_B | KEY_ZR | KEY_TOUCH);
    touchPosition pos;
    hidTouchRead(&pos);
    EXPECT_EQ(pos.px, 160);
    EXPECT_EQ(pos.py, 120);
    for (Handle h : {memory, pad0, extraMemory, extraEvent}) svcCloseHandle(h);
    hidExit();
    srvExit();
  });
}

TEST(Hid, InitConnectsOnceAndTheLastExitClosesEverything) {
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    Result first = -1, second = -1;
    EXPECT_THAT(kernelCallsOf([&] { first = hidInit(); }),
                ElementsAre("SendSyncRequest", "SendSyncRequest", "MapMemoryBlock"));
    EXPECT_EQ(first, 0);
    EXPECT_THAT(received("hid:USER").back().words, ElementsAre(0x000A0000u));
    EXPECT_THAT(kernelCallsOf([&] { second = hidInit(); }), IsEmpty());
    EXPECT_EQ(second, 0);

    EXPECT_THAT(kernelCallsOf(hidExit), IsEmpty());
    inputDevice().press(KEY_L);
    inputtest::sample();
    hidScanInput();
    EXPECT_EQ(hidKeysDown(), KEY_L) << "still connected after the first exit";

    EXPECT_THAT(kernelCallsOf(hidExit),
                ElementsAre("CloseHandle", "CloseHandle", "CloseHandle", "CloseHandle",
                            "CloseHandle", "UnmapMemoryBlock", "CloseHandle", "CloseHandle"));
    EXPECT_THAT(kernelCallsOf(hidExit), IsEmpty());
    srvExit();
  });
}

// The same client through "hid:SPVR" when "hid:USER" is refused; with both refused, the
// client gives up, closes nothing it was not given, and tries again next time.
TEST(Hid, FallsBackToTheOtherServiceName) {
  quill::sim::RunOptions options;
  options.refuse = {"hid:USER"};
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    EXPECT_THAT(received("hid:SPVR").back().words, ElementsAre(0x000A0000u));
    EXPECT_TRUE(received("hid:USER").empty());
    inputDevice().press(KEY_A);
    inputDevice().touch({3, 4});
    inputtest::sample();
    hidScanInput();
    EXPECT_EQ(hidKeysDown(), KEY_A | KEY_TOUCH);
    hidExit();
    srvExit();
  });

  options.refuse = {"hid:USER", "hid:SPVR"};
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    Result rc = 0;
    EXPECT_THAT(kernelCallsOf([&] { rc = hidInit(); }),
                ElementsAre("SendSyncRequest", "SendSyncRequest"));
    EXPECT_EQ(rc, ipctest::kServiceNotFound);
    EXPECT_THAT(kernelCallsOf([&] { rc = hidInit(); }),
                ElementsAre("SendSyncRequest", "SendSyncRequest"));
    EXPECT_THAT(kernelCallsOf(hidExit), IsEmpty());
    hidScanInput();
    EXPECT_EQ(hidKeysHeld(), 0u);
    srvExit();
  });
}

// A failure once the handles are in: every one is closed, the count is back at 0 (the next
// hidInit connects afresh). The extra pad's failure is reported, but the input client stays.
TEST(Hid, FailuresUndoWhatWasDone) {
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    void* everything = mappableAlloc(0x04000000);  // no address range left for the memory
    ASSERT_NE(everything, nullptr);
    Result rc = 0;
    EXPECT_THAT(
        kernelCallsOf([&] { rc = hidInit(); }),
        ElementsAre("SendSyncRequest", "SendSyncRequest", "CloseHandle", "CloseHandle",
                    "CloseHandle", "CloseHandle", "CloseHandle", "CloseHandle", "CloseHandle"));
    EXPECT_EQ(rc, -1);
    mappableFree(everything);
    EXPECT_EQ(hidInit(), 0);
    EXPECT_EQ(received("hid:USER").size(), 2u);
    hidExit();
    srvExit();
  });

  quill::sim::RunOptions options = onModel(Model::New);
  options.refuse = {"ir:rst"};
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    EXPECT_EQ(hidInit(), ipctest::kServiceNotFound);
    inputDevice().press(KEY_Y | KEY_ZL);
    inputtest::sample();
    hidScanInput();
    EXPECT_EQ(hidKeysHeld(), KEY_Y) << "the pad still works; the extra pad is not started";
    EXPECT_THAT(kernelCallsOf(hidExit), testing::Contains("UnmapMemoryBlock"));
    srvExit();
  });
}

// ZL, ZR and the C-stick come from the extra pad, which only the New 3DS has; there they
// behave exactly like the pad's buttons.
TEST(Hid, ExtraPadButtonsOnTheNewModelOnly) {
  struct Case {
    Model model;
    u32 seenWhenPressed;
  };
  constexpr u32 kExtra = KEY_ZL | KEY_ZR | KEY_CSTICK_UP;
  for (const Case& c : {Case{Model::Old, KEY_A}, Case{Model::New, KEY_A | kExtra}}) {
    SCOPED_TRACE(c.model == Model::New ? "new" : "old");
    inputtest::runApp(onModel(c.model), [&] {
      ASSERT_EQ(srvInit(), 0);
      ASSERT_EQ(hidInit(), 0);
      inputDevice().press(KEY_A | kExtra);
      inputtest::sample();
      hidScanInput();
      EXPECT_EQ(hidKeysHeld(), c.seenWhenPressed);
      EXPECT_EQ(hidKeysDown(), c.seenWhenPressed);
      EXPECT_EQ(irrstKeysHeld(), c.seenWhenPressed & kExtra);

      inputDevice().release(KEY_ZL);
      inputtest::sample();
      hidScanInput();
      EXPECT_EQ(hidKeysUp(), c.seenWhenPressed & KEY_ZL);
      EXPECT_EQ(hidKeysHeld(), c.seenWhenPressed & ~KEY_ZL);
      hidExit();
      EXPECT_EQ(irrstKeysHeld(), 0u);
      srvExit();
    });
  }
}

// Every command, word for word as the services received it, on the model that has them all.
TEST(Hid, CommandWords) {
  inputtest::runApp(onModel(Model::New), [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    EXPECT_EQ(inputtest::irRst()->initialized()->updatePeriod, 10u);
    HIDUSER_EnableAccelerometer();
    HIDUSER_DisableAccelerometer();
    HIDUSER_EnableGyroscope();
    HIDUSER_DisableGyroscope();
    hidExit();
    ASSERT_EQ(ptmSysmInit(), 0);
    PTMSYSM_ConfigureNew3DSCPU(3);
    ptmSysmExit();
    struct Row {
      const char* service;
      size_t request;
      std::vector<u32> words;
    };
    const Row rows[] = {
        {"hid:USER", 0, {0x000A0000}},       // HIDUSER_GetHandles
        {"hid:USER", 1, {0x00110000}},       // HIDUSER_EnableAccelerometer
        {"hid:USER", 2, {0x00120000}},       // HIDUSER_DisableAccelerometer
        {"hid:USER", 3, {0x00130000}},       // HIDUSER_EnableGyroscope
        {"hid:USER", 4, {0x00140000}},       // HIDUSER_DisableGyroscope
        {"ir:rst", 0, {0x00010000}},         // IRRST_GetHandles
        {"ir:rst", 1, {0x00020080, 10, 0}},  // IRRST_Initialize(10, 0)
        {"ir:rst", 2, {0x00030000}},         // IRRST_Shutdown, at exit
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.service);
      ASSERT_GT(received(r.service).size(), r.request);
      EXPECT_EQ(received(r.service)[r.request].words, r.words);
    }
    EXPECT_EQ(received("ir:rst").size(), 3u);
    EXPECT_FALSE(inputtest::irRst()->initialized().has_value());
    srvExit();
  });
}

// A session the loader handed over is already initialised: it is neither initialised again
// nor shut down, and the loader's handle stays open.
TEST(Hid, ExtraPadHandedOverByTheLoader) {
  quill::sim::RunOptions options = onModel(Model::New);
  options.handOver = {"ir:rst"};
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    const Handle loaders = envGetHandle("ir:rst");
    ASSERT_NE(loaders, 0u);
    ASSERT_EQ(hidInit(), 0);
    hidExit();
    ASSERT_EQ(received("ir:rst").size(), 1u);
    EXPECT_EQ(received("ir:rst")[0].words, std::vector<u32>{0x00010000});  // GetHandles
    Handle copy = 0;
    EXPECT_EQ(svcDuplicateHandle(&copy, loaders), 0) << "the loader's handle is still open";
    svcCloseHandle(copy);
    srvExit();
  });
}

// GetHandles stores only where it is given somewhere to store; a request the kernel refuses
// leaves every output alone.
TEST(Hid, GetHandlesOutputs) {
  inputtest::runApp({}, [] {
    Handle outputs[6];
    std::fill(std::begin(outputs), std::end(outputs), ipctest::kUntouched);
    EXPECT_EQ(HIDUSER_GetHandles(&outputs[0], &outputs[1], &outputs[2], &outputs[3], &outputs[4],
                                 &outputs[5]),
              ipctest::kInvalidHandle);  // no session yet
    for (Handle h : outputs) EXPECT_EQ(h, ipctest::kUntouched);

    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(hidInit(), 0);
    Handle memory = 0;
    EXPECT_EQ(HIDUSER_GetHandles(&memory, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(memory, 0u);
    EXPECT_EQ(svcCloseHandle(memory), 0);
    hidExit();
    srvExit();
  });
}

}  // namespace
