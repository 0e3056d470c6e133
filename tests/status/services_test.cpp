// The system-state clients ("cfg:u", "ptm:u", "mcu::HWC", "ac:u"): each command word for word
// as its service received it and what the client stored, the answers as the state changes,
// and the requests the services refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <3ds/ipc.h>
#include <3ds/os.h>
#include <3ds/services/ac.h>
#include <3ds/services/cfgu.h>
#include <3ds/services/mcuhwc.h>
#include <3ds/services/ptmu.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include "tests/input/input_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using inputtest::systemStatus;
using ipctest::address;
using ipctest::kUntouched;
using ipctest::received;
using quill::sim::RunOptions;
using quill::sim::SystemSettings;
using ::testing::HasSubstr;

// One command: sends it (returning its result) and gives the words it must have sent, then
// the value the client must have stored from the reply.
struct Row {
  // Shown with any failure in the row, since the checks for all rows share the same lines.
  const char* name;
  std::function<Result()> send;
  // The header comes first: the command number in the upper half, then the count of plain words
  // from bit 6 and of translated words from bit 0. 0x00010082 is command 1 with two of each, so
  // five words in all.
  std::vector<u32> words;
  // A function and not a value, because the rows are built before anything is sent and the output
  // must be read after `send`.
  std::function<u32()> stored;
  u32 expected;
};

// Sends every row through `service` and checks its words, its result and its output.
void checkRows(const char* service, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.send(), 0);
    // back() needs at least one entry. The assertion leaves only this function, so the caller
    // still goes on to its exit calls.
    ASSERT_FALSE(received(service).empty());
    // The newest entry is the command just sent; earlier ones, such as those sent by the init, do
    // not matter.
    EXPECT_EQ(received(service).back().words, r.words);
    EXPECT_EQ(r.stored(), r.expected);
  }
}

// Holds a reference and reads it when called, so `out` must outlive the returned function. The
// tests pass static variables.
template <typename T>
std::function<u32()> value(const T& out) {
  return [&out] { return static_cast<u32>(out); };
}

// Settings whose answers can be worked out in the rows: 37 percent with the adapter in gives two
// bars and charging, and the slider's 40 percent becomes 40 * 255 / 100 = 102.
RunOptions chosen() {
  RunOptions options;
  SystemSettings& s = options.system;
  s.language = 2;  // French
  s.region = 2;    // Europe
  s.model = 4;     // New 3DS XL
  s.country = 77;  // France
  s.userName = u"Anne";
  s.batteryPercent = 37;
  s.adapter = true;
  s.steps = 4321;
  s.volume = 0x21;
  s.slider3D = 40;
  s.wifi = 3;
  return options;
}

TEST(CfgCommands, WordForWord) {
  inputtest::runApp(chosen(), [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(cfguInit(), 0);
    // Static, so the lambdas can name them without a capture. 0xFF is none of the expected
    // answers, so an output that was never stored shows up.
    static u8 language = 0xFF, region = 0xFF, model = 0xFF, canadaUsa = 0xFF, is2ds = 0xFF;
    static u16 code = 0, id = 0;
    static u8 name[0x1C], country[4];
    const u32 write = 0xC;  // IPC_BUFFER_W in a buffer descriptor
    // A buffer descriptor holds the size from bit 4 and the rights below it: the one-byte language
    // gives 0x1C, the 0x1C-byte name 0x1CC. The name is UTF-16, so the lambda picks the low bytes
    // of characters one, two, four and five, the last being the end mark. GetModelNintendo2DS
    // answers 1 for a model that is not a 2DS.
    const std::vector<Row> rows = {
        {"GetConfigInfoBlk2 (the language)",
         [] { return CFGU_GetSystemLanguage(&language); },
         {0x00010082, 1, 0x000A0002, 1 << 4 | write, address(&language)},
         value(language),
         2},
        {"GetConfigInfoBlk2 (the name)",
         [] { return CFGU_GetConfigInfoBlk2(sizeof name, CFG_BLOCK_USERNAME, name); },
         {0x00010082, 0x1C, 0x000A0000, 0x1C << 4 | write, address(name)},
         [] { return static_cast<u32>(name[0] | name[2] << 8 | name[6] << 16 | name[8] << 24); },
         'A' | 'n' << 8 | 'e' << 16},
        {"GetConfigInfoBlk2 (the country)",
         [] { return CFGU_GetConfigInfoBlk2(sizeof country, CFG_BLOCK_COUNTRY, country); },
         {0x00010082, 4, 0x000B0000, 4 << 4 | write, address(country)},
         value(country[3]),
         77},
        {"SecureInfoGetRegion",
         [] { return CFGU_SecureInfoGetRegion(&region); },
         {0x00020000},
         value(region),
         2},
        {"GetRegionCanadaUSA",
         [] { return CFGU_GetRegionCanadaUSA(&canadaUsa); },
         {0x00040000},
         value(canadaUsa),
         0},
        {"GetSystemModel",
         [] { return CFGU_GetSystemModel(&model); },
         {0x00050000},
         value(model),
         4},
        {"GetModelNintendo2DS",
         [] { return CFGU_GetModelNintendo2DS(&is2ds); },
         {0x00060000},
         value(is2ds),
         1},
        {"GetCountryCodeString",
         [] { return CFGU_GetCountryCodeString(77, &code); },
         {0x00090040, 77},
         value(code),
         'F' | 'R' << 8},
        {"GetCountryCodeID",
         [] { return CFGU_GetCountryCodeID('G' | 'B' << 8, &id); },
         {0x000A0040, 'G' | 'B' << 8},
         value(id),
         110},
    };
    checkRows("cfg:u", rows);
    // Each character takes two bytes: the letters fill bytes 0 to 7, the row above covers byte 8,
    // and byte 10 belongs to the sixth character.
    EXPECT_EQ(name[10], 0) << "the name ends after its four letters";
    cfguExit();
    srvExit();
  });
}

TEST(PtmuCommands, WordForWord) {
  inputtest::runApp(chosen(), [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(ptmuInit(), 0);
    static u8 adapter, shell, level, charging, pedometer;
    static u32 steps;
    // These commands carry no arguments, so each is a header alone. 37 percent lies in the second
    // fifth and gives 2 bars. The pedometer's state is separate from its total: it reads 0
    // although 4321 steps are counted.
    const std::vector<Row> rows = {
        {"GetAdapterState",
         [] { return PTMU_GetAdapterState(&adapter); },
         {0x00050000},
         value(adapter),
         1},
        {"GetShellState", [] { return PTMU_GetShellState(&shell); }, {0x00060000}, value(shell), 1},
        {"GetBatteryLevel",
         [] { return PTMU_GetBatteryLevel(&level); },
         {0x00070000},
         value(level),
         2},
        {"GetBatteryChargeState",
         [] { return PTMU_GetBatteryChargeState(&charging); },
         {0x00080000},
         value(charging),
         1},
        {"GetPedometerState",
         [] { return PTMU_GetPedometerState(&pedometer); },
         {0x00090000},
         value(pedometer),
         0},
        {"GetTotalStepCount",
         [] { return PTMU_GetTotalStepCount(&steps); },
         {0x000C0000},
         value(steps),
         4321},
    };
    checkRows("ptm:u", rows);
    ptmuExit();
    srvExit();
  });
}

TEST(McuHwcCommands, WordForWord) {
  inputtest::runApp(chosen(), [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(mcuHwcInit(), 0);
    static u8 percent, volume, slider, registers[4];
    const u32 write = 0xC;
    // The last row reads registers 0x08 to 0x0B in one command and gets the bytes 0x66, 0x21, 0
    // and 0x25: the 3D slider, the volume, a zero and the battery. As a little-endian word that is
    // 0x25002166.
    const std::vector<Row> rows = {
        {"ReadRegister (the battery)",
         [] { return MCUHWC_GetBatteryLevel(&percent); },
         {0x00010082, 0x0B, 1, 1 << 4 | write, 0},
         value(percent),
         37},
        {"ReadRegister (the volume slider)",
         [] { return MCUHWC_GetSoundSliderLevel(&volume); },
         {0x00010082, 0x09, 1, 1 << 4 | write, 0},
         value(volume),
         0x21},
        {"ReadRegister (the 3D slider)",
         [] { return MCUHWC_Get3dSliderLevel(&slider); },
         {0x00010082, 0x08, 1, 1 << 4 | write, 0},
         value(slider),
         40 * 255 / 100},
        {"ReadRegister (four at once)",
         [] { return MCUHWC_ReadRegister(0x08, registers, sizeof registers); },
         {0x00010082, 0x08, 4, 4 << 4 | write, address(registers)},
         [] {
           u32 word;
           // Copied and not cast, because a byte array need not be aligned for a u32.
           std::memcpy(&word, registers, 4);
           return word;
         },
         u32{40 * 255 / 100} | 0x21 << 8 | 0 << 16 | 37u << 24},
    };
    // The three queries read into a byte of their own: only the address word is theirs.
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.send(), 0);
      // A copy, so that the address can be blanked without touching the record of what was
      // received.
      std::vector<u32> words = received("mcu::HWC").back().words;
      // A zero address in a row marks one the test cannot know. The four-register row gives its
      // own buffer, so its address is compared too.
      if (r.words[4] == 0) words[4] = 0;
      EXPECT_EQ(words, r.words);
      EXPECT_EQ(r.stored(), r.expected);
    }
    mcuHwcExit();
    srvExit();
  });
}

TEST(AcCommands, WordForWord) {
  // The model is part of the run's options, so each one needs a run of its own: 0 is an older
  // console, 2 a New 3DS.
  for (const u8 model : {0, 2}) {
    RunOptions options = chosen();
    options.system.model = model;
    inputtest::runApp(options, [model] {
      ASSERT_EQ(srvInit(), 0);
      ASSERT_EQ(acInit(), 0);
      static u32 status, wifi;
      // The signal strength is 3 in both runs, yet GetWifiStatus answers 2 or 1: it depends on the
      // model, not on the bars. GetStatus answers 3 while connected.
      const std::vector<Row> rows = {
          {"GetStatus", [] { return ACU_GetStatus(&status); }, {0x000C0000}, value(status), 3},
          {"GetWifiStatus",
           [] { return ACU_GetWifiStatus(&wifi); },
           {0x000D0000},
           value(wifi),
           model == 2 ? 2u : 1u},
      };
      checkRows("ac:u", rows);
      acExit();
      srvExit();
    });
  }
}

// What the power, microcontroller and network services answer follows the state as it
// changes during the run, and the shared page with it.
TEST(StatusServices, AnswersFollowTheState) {
  struct Case {
    u8 percent;
    bool adapter;
    // The bars match (percent + 19) / 20 in whole numbers: 20 gives 1, 21 gives 2, 81 gives 5.
    // Charging needs the adapter and a battery below 100, so the last case has the adapter in but
    // answers 0.
    u8 bars, charging;
  };
  // The bars' edges: empty, one percent, each fifth's first and last, full.
  static const Case cases[] = {
      {0, false, 0, 0},  {1, false, 1, 0}, {20, true, 1, 1}, {21, true, 2, 1},
      {80, false, 4, 0}, {81, true, 5, 1}, {99, true, 5, 1}, {100, true, 5, 0},
  };
  // Default options: the run starts without a network and with the 3D slider at 0, which the first
  // checks further down rely on.
  inputtest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    ASSERT_EQ(ptmuInit(), 0);
    ASSERT_EQ(mcuHwcInit(), 0);
    ASSERT_EQ(acInit(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.percent);
      systemStatus().setBattery(c.percent);
      systemStatus().setAdapter(c.adapter);
      u8 bars = 0xFF, charging = 0xFF, percent = 0xFF;
      ASSERT_EQ(PTMU_GetBatteryLevel(&bars), 0);
      ASSERT_EQ(PTMU_GetBatteryChargeState(&charging), 0);
      ASSERT_EQ(MCUHWC_GetBatteryLevel(&percent), 0);
      EXPECT_EQ(bars, c.bars);
      EXPECT_EQ(charging, c.charging);
      EXPECT_EQ(percent, c.percent);
    }

    u32 wifi = kUntouched, status = kUntouched;
    // The os functions read the shared page and send no command, so these checks compare the page
    // with what the service answers.
    EXPECT_EQ(osGetWifiStrength(), 0);
    ASSERT_EQ(ACU_GetWifiStatus(&wifi), 0);
    ASSERT_EQ(ACU_GetStatus(&status), 0);
    EXPECT_EQ(wifi, 0u) << "not connected unless asked";
    EXPECT_EQ(status, 1u);
    systemStatus().setWifi(2);
    EXPECT_EQ(osGetWifiStrength(), 2);
    ASSERT_EQ(ACU_GetWifiStatus(&wifi), 0);
    EXPECT_EQ(wifi, 1u) << "the older model";

    EXPECT_EQ(osGet3DSliderState(), 0.0f);
    systemStatus().set3DSlider(100);
    EXPECT_EQ(osGet3DSliderState(), 1.0f);
    u8 slider = 0;
    ASSERT_EQ(MCUHWC_Get3dSliderLevel(&slider), 0);
    // The same slider on two scales: 100 percent is 1.0 on the shared page and 100 * 255 / 100 =
    // 255 in the register.
    EXPECT_EQ(slider, 0xFF);
    systemStatus().set3DSlider(25);
    // 0.25 is exact in binary, so a plain equality check is enough.
    EXPECT_EQ(osGet3DSliderState(), 0.25f);

    u8 shell = 0xFF;
    systemStatus().setShellOpen(false);
    ASSERT_EQ(PTMU_GetShellState(&shell), 0);
    EXPECT_EQ(shell, 0);
    acExit();
    mcuHwcExit();
    ptmuExit();
    srvExit();
  });
}

// Each client's init fails while the service manager refuses its service, and leaves no
// reference behind: the exit that follows changes nothing, and a later init tries again.
TEST(StatusServices, RefusedServices) {
  // Lets one loop run the same sequence for all four clients through their init and exit
  // functions.
  struct Client {
    const char* service;
    Result (*init)(void);
    void (*exit)(void);
  };
  static const Client clients[] = {
      {"cfg:u", cfguInit, cfguExit},
      {"ptm:u", ptmuInit, ptmuExit},
      {"mcu::HWC", mcuHwcInit, mcuHwcExit},
      {"ac:u", acInit, acExit},
  };
  RunOptions options;
  // Every service in the table is refused, while srvInit itself must still succeed.
  for (const Client& c : clients) options.refuse.push_back(c.service);
  inputtest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    for (const Client& c : clients) {
      SCOPED_TRACE(c.service);
      EXPECT_EQ(c.init(), ipctest::kServiceNotFound);
      c.exit();
      // An init that succeeded earlier would only count another user and return 0. The error here
      // shows that the failed one left no count behind.
      EXPECT_EQ(c.init(), ipctest::kServiceNotFound) << "the second init asks again";
      c.exit();
    }
    u8 level = 0xAB;
    // Without a session the send itself fails, so there is no reply to store and the marker in
    // `level` stays.
    EXPECT_EQ(PTMU_GetBatteryLevel(&level), ipctest::kInvalidHandle);
    EXPECT_EQ(level, 0xAB);
    srvExit();
  });
}

// Requests no client of the runtime sends, or sends wrongly, written word by word: each gets
// an error result, its output untouched, and a note in the trace saying why.
TEST(StatusServices, MalformedRequestsAreRefused) {
  static u8 buffer[0x20];
  // 0xC grants writing. The row with 0xA instead offers a buffer the service may only read, which
  // cannot take the block.
  const u32 write = 0xC;
  struct Refusal {
    const char* service;
    std::vector<u32> words;
    int32_t result;
    // Looked for as part of the trace's text after the run, so it need not be a whole line.
    const char* note;
  };
  // Most rows differ from a valid request in one point. 0x00020040 announces an argument for a
  // command that has none; registers 0xFE to 0x101 run past the last; and a read of 8 registers
  // comes with a buffer of only 4 bytes.
  const std::vector<Refusal> rows = {
      {"cfg:u",
       {0x00010082, 2, 0x000A0002, 2 << 4 | write, address(buffer)},
       static_cast<int32_t>(0xE0E01BFD),
       "cfg:u note GetConfigInfoBlk2 -> OutOfRange: block 0x000a0002 holds 1 bytes, not 2"},
      {"cfg:u",
       {0x00010082, 4, 0x00050000, 4 << 4 | write, address(buffer)},
       ipctest::kServiceNotFound,
       "cfg:u note GetConfigInfoBlk2 -> NotFound: no configuration block 0x00050000"},
      {"cfg:u",
       {0x00010082, 1, 0x000A0002, 1 << 4 | 0xA, address(buffer)},
       static_cast<int32_t>(0xD9001830),
       "cfg:u note GetConfigInfoBlk2 -> InvalidCommandShape: no buffer of the block's size"},
      {"cfg:u",
       {0x00090040, 250},
       ipctest::kServiceNotFound,
       "cfg:u note GetCountryCodeString -> NotFound: no country 250"},
      {"cfg:u",
       {0x00020040, 1},
       static_cast<int32_t>(0xD9001830),
       "cfg:u note SecureInfoGetRegion -> InvalidCommandShape"},
      {"mcu::HWC",
       {0x00010082, 0xFE, 4, 4 << 4 | write, address(buffer)},
       static_cast<int32_t>(0xE0E01BFD),
       "mcu::HWC note ReadRegister -> OutOfRange: registers 0xfe and 4 after it: past the "
       "last"},
      {"mcu::HWC",
       {0x00010082, 0x0B, 8, 4 << 4 | write, address(buffer)},
       static_cast<int32_t>(0xD9001830),
       "mcu::HWC note ReadRegister -> InvalidCommandShape: no buffer of the size read"},
      {"ptm:u",
       {0x00070040, 1},
       static_cast<int32_t>(0xD9001830),
       "ptm:u note GetBatteryLevel -> InvalidCommandShape"},
      {"ac:u",
       {0x00FF0000},
       ipctest::kUnknownCommand,
       "ac:u note command 0x00ff -> UnknownCommand"},
  };
  FILE* trace = std::tmpfile();
  RunOptions options;
  options.trace = trace;
  inputtest::runApp(options, [&rows] {
    ASSERT_EQ(srvInit(), 0);
    for (const Refusal& r : rows) {
      SCOPED_TRACE(r.note);
      // Filled again for each row, so that a write by one request cannot be taken for the next
      // one's.
      std::memset(buffer, 0x5A, sizeof buffer);
      Handle session;
      // A session opened by hand, because the clients' own functions build their commands
      // themselves and would not send these words.
      ASSERT_EQ(srvGetServiceHandle(&session, r.service), 0);
      u32* cmd = getThreadCommandBuffer();
      // Copied only now, because asking for the service handle uses the same command buffer and
      // would overwrite the words.
      std::copy(r.words.begin(), r.words.end(), cmd);
      // Delivery succeeds even when the service refuses; the refusal arrives in the reply, whose
      // second word is the command's result.
      ASSERT_EQ(svcSendSyncRequest(session), 0);
      EXPECT_EQ(static_cast<int32_t>(cmd[1]), r.result);
      EXPECT_EQ(buffer[0], 0x5A) << "nothing written";
      svcCloseHandle(session);
    }
    srvExit();
  });
  // The run left the position at the end of what it wrote, so reading has to start over from the
  // beginning.
  std::rewind(trace);
  std::string text;
  // `ch` is an int so that EOF stays distinct from a byte of 0xFF.
  for (int ch; (ch = std::fgetc(trace)) != EOF;) text += static_cast<char>(ch);
  std::fclose(trace);
  for (const Refusal& r : rows) EXPECT_THAT(text, HasSubstr(r.note));
}

}  // namespace
