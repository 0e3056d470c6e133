// The input and power services' side: how a sample lands in the shared memory, and how a
// malformed request is answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <3ds/srv.h>
#include <3ds/svc.h>

#include "sim/services/hid.h"
#include "sim/services/ir_rst.h"
#include "sim/services/sample_ring.h"
#include "tests/input/input_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using namespace quill::sim;
using ::testing::HasSubstr;

// The index moves on modulo 8 before the entry is written; the tick of the sample before
// stays beside the new one.
TEST(SampleRing, IndexWrapsAndTheTicksAreKept) {
  std::vector<uint8_t> block(0x100, 0xEE);
  SampleRing ring(block.data(), 0x10, 0x30, 16);
  std::fill(block.begin() + 0x10, block.begin() + 0x28, 0);  // a fresh header
  uint64_t previous = 0;
  for (uint32_t n = 1; n <= 9; n++) {
    const uint64_t tick = 1000ull * n + (1ull << 33);
    ring.write(tick, {n, ~n});
    SCOPED_TRACE(n);
    ASSERT_EQ(ring.index(), n % 8);
    EXPECT_EQ(ring.latestTick(), tick);
    EXPECT_EQ(ring.previousTick(), previous);
    EXPECT_EQ(ring.entryWord(n % 8, 0), n);
    EXPECT_EQ(ring.entryWord(n % 8, 1), ~n);
    EXPECT_EQ(ring.entryWord(n % 8, 2), 0u);
    EXPECT_EQ(ring.entryWord(n % 8, 3), 0u);
    previous = tick;
  }
  EXPECT_EQ(block[0x0F], 0xEE);  // nothing before the section
  EXPECT_EQ(block[0xB0], 0xEE);  // nor after the ring
}

TEST(HidModule, SampleWritesPadAndTouch) {
  InputDevice input;
  HidModule hid(input);
  input.press(0x1 | 0x4000);  // A and ZL: ZL is the extra pad's
  hid.sample(100);
  EXPECT_EQ(hid.pad().entryWord(hid.pad().index(), 0), 0x1u);
  EXPECT_EQ(hid.pad().entryWord(hid.pad().index(), 1), 0x1u);  // went down
  EXPECT_EQ(hid.touch().entryWord(hid.touch().index(), 0), 0u);
  EXPECT_EQ(hid.touch().entryWord(hid.touch().index(), 1), 0u);

  input.release(0x1);
  input.press(0x2);
  ASSERT_TRUE(input.touch({319, 239}));
  EXPECT_FALSE(input.touch({320, 0}));
  EXPECT_FALSE(input.touch({0, 240}));
  hid.sample(200);
  EXPECT_EQ(hid.pad().entryWord(hid.pad().index(), 0), 0x2u);
  EXPECT_EQ(hid.pad().entryWord(hid.pad().index(), 1), 0x2u);
  EXPECT_EQ(hid.pad().entryWord(hid.pad().index(), 2), 0x1u);  // went up
  EXPECT_EQ(hid.touch().entryWord(hid.touch().index(), 0), 319u | 239u << 16);
  EXPECT_EQ(hid.touch().entryWord(hid.touch().index(), 1), 1u);

  input.untouch();
  hid.sample(300);
  EXPECT_EQ(hid.touch().entryWord(hid.touch().index(), 0), 0u);
  EXPECT_EQ(hid.touch().entryWord(hid.touch().index(), 1), 0u);
}

TEST(InputDevice, ButtonNames) {
  EXPECT_EQ(buttonNamed("A"), 0x1u);
  EXPECT_EQ(buttonNamed("ZR"), 0x8000u);
  EXPECT_EQ(buttonNamed("CPAD_DOWN"), 0x80000000u);
  EXPECT_EQ(buttonNamed("TOUCH"), std::nullopt);
  EXPECT_EQ(buttonNamed("UP"), std::nullopt);
  EXPECT_EQ(buttonNamed("a"), std::nullopt);
}

// Requests no client of the runtime sends, written word by word: each gets an error result
// and a note in the trace saying why, and the service records nothing it refused.
TEST(InputServices, MalformedRequestsAreRefused) {
  struct Row {
    const char* service;
    std::vector<u32> words;
    int32_t result;
    const char* note;
  };
  static const std::vector<Row> rows = {
      {"hid:USER",
       {0x000A0040, 1},
       static_cast<int32_t>(0xD9001830),
       "hid:USER note GetHandles -> InvalidCommandShape: sent with 1 normal"},
      {"hid:SPVR",
       {0x00FF0000},
       ipctest::kUnknownCommand,
       "hid:SPVR note command 0x00ff -> UnknownCommand"},
      {"ir:rst",
       {0x00020040, 10},
       static_cast<int32_t>(0xD9001830),
       "ir:rst note Initialize -> InvalidCommandShape"},
      {"ir:rst",
       {0x00020080, 10, 0x100},
       static_cast<int32_t>(0xE0E01BFD),
       "ir:rst note Initialize -> OutOfRange: the second word is a byte, not 256"},
      {"ptm:sysm",
       {0x08180040, 4},
       static_cast<int32_t>(0xE0E01BFD),
       "ptm:sysm note ConfigureNew3DSCPU -> OutOfRange: no CPU setting 4"},
  };
  FILE* trace = std::tmpfile();
  RunOptions options;
  options.model = Model::New;
  options.trace = trace;
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.note);
      Handle session;
      ASSERT_EQ(srvGetServiceHandle(&session, r.service), 0);
      u32* cmd = getThreadCommandBuffer();
      std::copy(r.words.begin(), r.words.end(), cmd);
      ASSERT_EQ(svcSendSyncRequest(session), 0);
      EXPECT_EQ(static_cast<int32_t>(cmd[1]), r.result);
      svcCloseHandle(session);
    }
    EXPECT_TRUE(inputtest::ptmSysm().cpuSettings().empty());
    EXPECT_FALSE(inputtest::irRst()->initialized().has_value());
    srvExit();
  });
  std::rewind(trace);
  std::string text;
  for (int ch; (ch = std::fgetc(trace)) != EOF;) text += static_cast<char>(ch);
  std::fclose(trace);
  for (const Row& r : rows) EXPECT_THAT(text, HasSubstr(r.note));
}

TEST(InputServices, ExtraPadOnTheNewModelOnly) {
  for (Model model : {Model::Old, Model::New}) {
    RunOptions options;
    options.model = model;
    inputtest::runApp(options, [model] {
      ASSERT_EQ(srvInit(), 0);
      Handle session = 0;
      EXPECT_EQ(srvGetServiceHandle(&session, "ir:rst"),
                model == Model::New ? 0 : ipctest::kServiceNotFound);
      srvExit();
    });
  }
}

}  // namespace
