// The applet manager's commands as the client writes them, the session's service-name search,
// and the New-3DS query asked once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds/applets/swkbd.h>
#include <3ds/services/apt.h>
#include <3ds/srv.h>
#include <3ds/svc.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "source/services/apt_internal.h"
#include "source/services/ipc_command.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::address;
using ipctest::kernelCallsOf;
using ipctest::kUntouched;
using ipctest::received;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The simulated service's answer to a command sent before APT_Initialize. Getting it also proves
// that the request was delivered, which the session test below relies on.
constexpr Result kAptNotRegistered = static_cast<Result>(0xC8A0CFFC);

// One command and the exact words the service must receive for it. A null receiveArea skips the
// check of the receive slot, for commands that take no data back through it.
struct CommandCase {
  const char* name;
  std::function<Result()> send;
  // The header holds the command id in its upper half, the number of plain words from bit 6 and
  // the number of translate words in the low six bits. 0x001E0084 is command 0x1E with 2 plain and
  // 4 translate words, so seven words in all.
  std::vector<u32> words;     // header first
  u32 receiveDescriptor = 0;  // the receive slot's descriptor word, when the command sets it
  const void* receiveArea = nullptr;
};

// The name a GetServiceHandle request asks for.
std::string requestedName(const quill::sim::RequestRecord& request) {
  // The request carries eight name bytes in words 1 and 2; the ninth byte here stays 0 and ends a
  // name that fills all eight.
  char name[9] = {};
  std::memcpy(name, &request.words[1], 8);
  return name;
}

// Picks the GetServiceHandle requests out of all that srv: has received in this run, in order. The
// list grows over the run, so a later check sees the earlier sessions' searches too.
std::vector<std::string> requestedNames() {
  std::vector<std::string> names;
  for (const auto& request : received("srv:"))
    if (request.header == 0x00050100) names.push_back(requestedName(request));
  return names;
}

// Sends each command in a session of its own, then compares the newest request at APT:U word for
// word. The service keeps its state across the rows, so their order matters: Initialize comes
// before Enable, and the keyboard is prepared before it is started.
TEST(AptCommands, WordsOfEveryCommand) {
  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    // Static, so that lambdas without captures can use the buffers; their addresses are also part
    // of the expected words.
    static u32 parameter[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static u32 receiveArea[16];
    static u8 utilityIn[4] = {0x10, 0, 0, 0};
    static u8 utilityOut[1];
    static SwkbdState keyboard;
    swkbdInit(&keyboard, SWKBD_TYPE_NORMAL, 2, 8);
    Handle h1 = 0, h2 = 0;
    const std::vector<CommandCase> cases = {
        {"GetLockHandle", [] { return APT_GetLockHandle(0x5, nullptr); }, {0x00010040, 0x5}},
        {"Initialize",
         [&] { return APT_Initialize(APPID_APPLICATION, &h1, &h2); },
         {0x00020080, 0x300, 0}},
        {"Enable", [] { return APT_Enable(0); }, {0x00030040, 0}},
        // While the app has the screens: the keyboard has them from then on.
        {"PrepareToStartLibraryApplet",
         [] { return APT_PrepareToStartLibraryApplet(APPID_SOFTWARE_KEYBOARD); },
         {0x00180040, 0x401}},
        {"StartLibraryApplet",
         [] {
           // The handle takes two words, a zero descriptor and the handle 0; the keyboard's state
           // follows as a static buffer with its size from bit 14.
           return APT_StartLibraryApplet(APPID_SOFTWARE_KEYBOARD, &keyboard, sizeof keyboard, 0);
         },
         {0x001E0084, 0x401, sizeof keyboard, 0x0, 0, (sizeof keyboard << 14) | 0x2,
          address(&keyboard)}},
        {"GetAppletManInfo",
         [] { return APT_GetAppletManInfo(0xFF, nullptr, nullptr, nullptr, nullptr); },
         {0x00050040, 0xFF}},
        {"InquireNotification",
         [] { return APT_InquireNotification(0x300, nullptr); },
         {0x000B0040, 0x300}},
        {"SendParameter",
         [] {
           // The last argument, 0x10, travels as the third word after the header, ahead of the
           // size. The data's descriptor is size << 14 | id << 10 | 2, so 0x20 bytes with id 0
           // give 0x00080002.
           return APT_SendParameter(APPID_APPLICATION, APPID_HOMEMENU, 0x20, parameter, 0, 0x10);
         },
         {0x000C0104, 0x300, 0x101, 0x10, 0x20, 0x0, 0, 0x00080002, address(parameter)}},
        {"ReceiveParameter",
         [] {
           // The data comes back through the receive slot, which the command must aim at
           // receiveArea: 0x40 bytes give 0x40 << 14 | 2, which is 0x00100002.
           return APT_ReceiveParameter(APPID_APPLICATION, 0x40, receiveArea, nullptr, nullptr);
         },
         {0x000D0080, 0x300, 0x40},
         0x00100002,
         receiveArea},
        {"PrepareToCloseApplication",
         [] { return APT_PrepareToCloseApplication(1); },
         {0x00220040, 1}},
        {"PrepareToJumpToApplication",
         [] { return APT_PrepareToJumpToApplication(0); },
         {0x00230040, 0}},
        {"JumpToApplication",
         [] { return APT_JumpToApplication(nullptr, 0, 0); },
         {0x00240044, 0, 0x0, 0, 0x2, 0}},
        {"CloseApplication",
         [] { return APT_CloseApplication(nullptr, 0, 0); },
         {0x00270044, 0, 0x0, 0, 0x2, 0}},
        {"PrepareToJumpToHomeMenu", [] { return APT_PrepareToJumpToHomeMenu(); }, {0x002B0000}},
        {"JumpToHomeMenu",
         [] { return APT_JumpToHomeMenu(nullptr, 0, 0); },
         {0x002C0044, 0, 0x0, 0, 0x2, 0}},
        {"ReplySleepQuery",
         [] { return APT_ReplySleepQuery(APPID_APPLICATION, 1); },
         {0x003E0080, 0x300, 1}},
        {"ReplySleepNotificationComplete",
         [] { return APT_ReplySleepNotificationComplete(APPID_APPLICATION); },
         {0x003F0040, 0x300}},
        {"SendCaptureBufferInfo",
         [] { return APT_SendCaptureBufferInfo(0x20, parameter); },
         {0x00400042, 0x20, 0x00080002, address(parameter)}},
        {"NotifyToWait", [] { return APT_NotifyToWait(APPID_APPLICATION); }, {0x00430040, 0x300}},
        {"AppletUtility",
         [] { return APT_AppletUtility(nullptr, 7, 4, utilityIn, 1, utilityOut); },
         {0x004B00C2, 7, 4, 1, 0x00010402, address(utilityIn)},
         0x00004002,
         utilityOut},
        {"CheckNew3DS", [] { return APT_CheckNew3DS_System(nullptr); }, {0x01020000}},
    };
    for (const CommandCase& c : cases) {
      SCOPED_TRACE(c.name);
      u32* slot = getThreadStaticBuffers();
      // Overwritten before each row, so a descriptor left by an earlier command cannot pass for
      // this one's.
      slot[0] = slot[1] = kUntouched;
      aptOpenSession();
      const Result rc = c.send();
      aptCloseSession();
      // A failing Result has its top bit set and so is negative; any other value counts as
      // success.
      EXPECT_GE(rc, 0);
      EXPECT_THAT(received("APT:U").back().words, ElementsAreArray(c.words));
      if (c.receiveArea != nullptr) {
        EXPECT_EQ(slot[0], c.receiveDescriptor);
        EXPECT_EQ(slot[1], address(c.receiveArea));
      }
    }
    svcCloseHandle(h1);
    svcCloseHandle(h2);
    srvExit();
  });
}

// The table above passes null for many outputs; this test gives real ones and checks what lands in
// them.
TEST(AptCommands, RepliesReachTheOutputs) {
  quill::sim::RunOptions options;
  // On a New model the flag has to turn from 0 to 1, so a call that wrote nothing would fail the
  // check.
  options.model = quill::sim::Model::New;
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    Handle lock = 0, notification = 0, parameter = 0;
    NS_APPID menu = static_cast<NS_APPID>(0);
    u8 isNew = 0;
    aptOpenSession();
    EXPECT_EQ(APT_GetLockHandle(0, &lock), 0);
    EXPECT_EQ(APT_Initialize(APPID_APPLICATION, &notification, &parameter), 0);
    EXPECT_EQ(APT_GetAppletManInfo(0xFF, nullptr, nullptr, &menu, nullptr), 0);
    EXPECT_EQ(APT_CheckNew3DS_System(&isNew), 0);
    aptCloseSession();
    EXPECT_EQ(menu, APPID_HOMEMENU);
    EXPECT_EQ(isNew, 1);
    // Real handles: the events can be waited on and closed.
    for (Handle h : {lock, notification, parameter}) {
      EXPECT_NE(h, 0u);
      EXPECT_EQ(svcCloseHandle(h), 0);
    }
    srvExit();
  });
}

// Copies out the four bytes without loading them as the enum, so the 0xA5 fill can be compared
// with kUntouched. The assert keeps the copy from running past a smaller type.
template <typename Enum>
u32 bytesOf(const Enum& value) {
  static_assert(sizeof(Enum) == sizeof(u32));
  u32 bytes;
  std::memcpy(&bytes, &value, sizeof bytes);
  return bytes;
}

// Outside a session the request is never delivered: no output may change.
TEST(AptCommands, UndeliveredCommandLeavesOutputsAlone) {
  ipctest::runApp({}, [] {
    Handle h1 = kUntouched, h2 = kUntouched;
    u32 word = kUntouched;
    u8 byte = 0xA5;
    // The enum outputs start as a pattern no enumerator has; they are filled and read back as
    // bytes, since loading such a value as the enum itself is undefined.
    APT_Signal signal;
    NS_APPID menu;
    std::memset(&signal, 0xA5, sizeof signal);
    std::memset(&menu, 0xA5, sizeof menu);
    static u32 area[4];
    EXPECT_EQ(APT_GetLockHandle(0, &h1), ipctest::kInvalidHandle);
    EXPECT_EQ(APT_Initialize(APPID_APPLICATION, &h1, &h2), ipctest::kInvalidHandle);
    EXPECT_EQ(APT_GetAppletManInfo(0xFF, &byte, &word, &menu, &menu), ipctest::kInvalidHandle);
    EXPECT_EQ(APT_InquireNotification(0x300, &signal), ipctest::kInvalidHandle);
    EXPECT_EQ(APT_ReceiveParameter(APPID_APPLICATION, sizeof area, area, &word, &byte),
              ipctest::kInvalidHandle);
    EXPECT_EQ(APT_AppletUtility(&word, 4, 0, nullptr, 1, &byte), ipctest::kInvalidHandle);
    EXPECT_EQ(APT_CheckNew3DS_System(&byte), ipctest::kInvalidHandle);
    // Checked once after all the calls, several of which share an output: a stray write by one of
    // them shows here, but not which call made it.
    EXPECT_EQ(h1, kUntouched);
    EXPECT_EQ(h2, kUntouched);
    EXPECT_EQ(word, kUntouched);
    EXPECT_EQ(byte, 0xA5);
    EXPECT_EQ(bytesOf(signal), kUntouched);
    EXPECT_EQ(bytesOf(menu), kUntouched);
  });
}

// One request and the exact result it must get. Rows that expect 0 are steps that bring the
// service into the state the following rows need.
struct RefusalCase {
  const char* name;
  std::function<Result()> send;
  Result result;
};

// The simulated applet manager never trusts the client: each malformed or untimely request gets
// the console's error result.
TEST(AptService, RefusesMalformedRequests) {
  ipctest::runApp({}, [] {
    ASSERT_EQ(srvInit(), 0);
    static u32 data[8];
    Handle h1 = 0, h2 = 0;
    // The rows form a script. Each opens its own session, yet the registration made by the
    // Initialize row holds for the later ones. Preparing the keyboard is refused before the Enable
    // row and succeeds after it. The wrong-shape row uses Enable's command id with two plain words
    // instead of one.
    const std::vector<RefusalCase> cases = {
        {"a command before Initialize", [] { return APT_Enable(0); }, kAptNotRegistered},
        {"Initialize", [&] { return APT_Initialize(APPID_APPLICATION, &h1, &h2); }, 0},
        {"Initialize twice", [] { return APT_Initialize(APPID_APPLICATION, nullptr, nullptr); },
         static_cast<Result>(0xC8A0CFF0)},
        {"another app's id", [] { return APT_NotifyToWait(APPID_HOMEMENU); },
         static_cast<Result>(0xE0A0CC04)},
        {"no parameter waiting",
         [] {
           return APT_ReceiveParameter(APPID_APPLICATION, sizeof data, data, nullptr, nullptr);
         },
         static_cast<Result>(0xC8A0CFEF)},
        {"a size word that is not the buffer's",
         [] {
           // Built directly with ipc::send, so that the size word can say 0x20 while the buffer's
           // descriptor says 0x10; the APT function takes a single size.
           return ipc::send<0x00400042>(aptuHandle, u32{0x20}, ipc::StaticBuffer{data, 0x10, 0})
               .result();
         },
         static_cast<Result>(0xE0E0CC01)},
        {"the wrong shape",
         [] { return ipc::send<0x00030080>(aptuHandle, u32{0}, u32{0}).result(); },
         static_cast<Result>(0xD9001830)},
        {"an applet before the app has the screens",
         [] { return APT_PrepareToStartLibraryApplet(APPID_SOFTWARE_KEYBOARD); },
         static_cast<Result>(0xC8A0CC02)},
        {"Enable", [] { return APT_Enable(0); }, 0},
        {"an applet the system lacks", [] { return APT_PrepareToStartLibraryApplet(APPID_WEB); },
         static_cast<Result>(0xC880CFFA)},
        {"an applet not prepared",
         [] { return APT_StartLibraryApplet(APPID_ERROR, data, sizeof data, 0); },
         static_cast<Result>(0xC8A0CFF2)},
        {"Prepare the keyboard",
         [] { return APT_PrepareToStartLibraryApplet(APPID_SOFTWARE_KEYBOARD); }, 0},
        {"a block that is not the keyboard's",
         [] { return APT_StartLibraryApplet(APPID_SOFTWARE_KEYBOARD, data, sizeof data, 0); },
         static_cast<Result>(0xE0E0CC01)},
        {"a size word that is not the block's",
         [] {
           // The same disagreement for a start request: the size word says 0x40, the descriptor
           // 0x20.
           return ipc::send<0x001E0084>(aptuHandle, APPID_SOFTWARE_KEYBOARD, u32{0x40},
                                        ipc::SharedHandle{0}, ipc::StaticBuffer{data, 0x20, 0})
               .result();
         },
         static_cast<Result>(0xE0E0CC01)},
    };
    for (const RefusalCase& c : cases) {
      SCOPED_TRACE(c.name);
      aptOpenSession();
      // Compares the exact result, not just its sign, so a request refused for another reason
      // fails the row.
      EXPECT_EQ(c.send(), c.result);
      aptCloseSession();
    }
    svcCloseHandle(h1);
    svcCloseHandle(h2);
    srvExit();
  });
}

TEST(AptSession, RemembersTheFirstNameThatOpens) {
  quill::sim::RunOptions options;
  // Refusing the first name forces the search on to the second, which makes a remembered name
  // distinguishable from a fresh search.
  options.refuse = {"APT:U"};
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    aptOpenSession();
    EXPECT_EQ(APT_Enable(0), kAptNotRegistered);  // delivered
    aptCloseSession();
    EXPECT_THAT(requestedNames(), ElementsAre("APT:U", "APT:S"));
    // This one request is the Enable above, sent to the name that opened.
    EXPECT_EQ(received("APT:S").size(), 1u);

    aptOpenSession();
    aptCloseSession();
    // The first two entries are the first session's search. The second session adds only APT:S: it
    // starts from the name that worked and does not try APT:U again.
    EXPECT_THAT(requestedNames(), ElementsAre("APT:U", "APT:S", "APT:S"));
    srvExit();
  });
}

// With no name to open, the command fails on the kernel's refusal, nothing is closed, and the
// next session searches again.
TEST(AptSession, NoServiceMeansNoHandleToSendOnOrClose) {
  quill::sim::RunOptions options;
  options.refuse = {"APT:U", "APT:S", "APT:A"};
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    aptOpenSession();
    EXPECT_EQ(APT_Enable(0), ipctest::kInvalidHandle);
    // kernelCallsOf gives the kernel calls made inside the lambda, so an empty list rules out
    // closing a handle that was never obtained.
    EXPECT_THAT(kernelCallsOf([] { aptCloseSession(); }), testing::IsEmpty());
    aptOpenSession();
    aptCloseSession();
    // Two full searches of three names each: unlike a name that opens, a failed search leaves
    // nothing remembered.
    EXPECT_THAT(requestedNames(),
                ElementsAre("APT:U", "APT:S", "APT:A", "APT:U", "APT:S", "APT:A"));
    srvExit();
  });
}

TEST(AptCheckNew3DS, AsksOncePerProcess) {
  for (auto model : {quill::sim::Model::Old, quill::sim::Model::New}) {
    SCOPED_TRACE(model == quill::sim::Model::New ? "new" : "old");
    quill::sim::RunOptions options;
    options.model = model;
    // Each model gets its own app run, and the remembered answer does not carry over: the request
    // count at the end is 1 for both.
    ipctest::runApp(options, [model] {
      ASSERT_EQ(srvInit(), 0);
      // A null output is turned away before any kernel call, and it does not use up the one query:
      // the next call still asks the service.
      EXPECT_THAT(kernelCallsOf([] { EXPECT_EQ(APT_CheckNew3DS(nullptr), -1); }),
                  testing::IsEmpty());
      const u8 expected = model == quill::sim::Model::New ? 1 : 0;
      // 0xA5 is neither possible answer, so both calls have to write their output.
      u8 first = 0xA5, second = 0xA5;
      EXPECT_EQ(APT_CheckNew3DS(&first), 0);
      // The second call must answer from memory: not even a session is opened, as that would show
      // up as kernel calls.
      EXPECT_THAT(kernelCallsOf([&] { EXPECT_EQ(APT_CheckNew3DS(&second), 0); }),
                  testing::IsEmpty());
      EXPECT_EQ(first, expected);
      EXPECT_EQ(second, expected);
      EXPECT_EQ(received("APT:U").size(), 1u);
      srvExit();
    });
  }
}

// A first query that fails is remembered as "not a New 3DS", and not asked again.
TEST(AptCheckNew3DS, FailedFirstQueryIsRemembered) {
  quill::sim::RunOptions options;
  // The model is New, so a flag of 0 can only come from the failure and not from a true answer.
  options.model = quill::sim::Model::New;
  options.refuse = {"APT:U", "APT:S", "APT:A"};
  ipctest::runApp(options, [] {
    ASSERT_EQ(srvInit(), 0);
    u8 flag = 0xA5;
    // The failure is reported by this call, which still writes 0 to the flag.
    EXPECT_EQ(APT_CheckNew3DS(&flag), ipctest::kInvalidHandle);
    EXPECT_EQ(flag, 0);
    // Reset, so the next call has to write the 0 itself. It now returns success, although the
    // service never answered.
    flag = 0xA5;
    EXPECT_THAT(kernelCallsOf([&] { EXPECT_EQ(APT_CheckNew3DS(&flag), 0); }), testing::IsEmpty());
    EXPECT_EQ(flag, 0);
    srvExit();
  });
}

}  // namespace
