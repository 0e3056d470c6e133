// The loader's service list: looking a handle up by name, and closing them all.
#include <gtest/gtest.h>

#include "source/internal.h"
#include "tests/spine/spine_test.h"

namespace {

using quill::sim::RunOptions;
using spine::callsBetween;
using spine::KernelCall;
using spine::mark;

// The list the loader hands over, in order; "dup" twice to show that the first one wins.
const std::vector<std::string> kServices = {"srv:", "fs:USER", "abcdefgh", "dup", "dup"};

// The handles of the list's entries, in list order.
std::vector<Handle> handlesInList() {
  auto* list = reinterpret_cast<service_list_t*>(static_cast<uintptr_t>(__service_ptr));
  std::vector<Handle> handles;
  for (u32 i = 0; i < list->num; i++) handles.push_back(list->services[i].handle);
  return handles;
}

TEST(EnvGetHandle, MatchesNamesOverAtMostEightCharacters) {
  struct Case {
    const char* wanted;
    int entry;  // index in kServices, or -1 for no match
  };
  const Case cases[] = {
      {"srv:", 0},        {"srv", -1},  // a prefix of the entry's name is a different name
      {"srv:x", -1},  // and so is a longer one, while the entry's name ends within 8
      {"fs:USER", 1},     {"abcdefgh", 2},  // a full 8-character entry name has no terminator
      {"abcdefghXYZ", 2},                   // 8 equal characters match whatever follows
      {"abcdefg", -1},    {"dup", 3},       // the first matching entry wins
      {"", -1},           {"hid:USER", -1},
  };
  std::vector<Handle> handles, found;
  auto result = quill::test::runGuest({.handOver = kServices}, [&](int, char**) {
    quill::test::HostMemory host;  // the test keeps both vectors
    handles = handlesInList();
    for (const Case& c : cases) found.push_back(envGetHandle(c.wanted));
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  ASSERT_EQ(handles.size(), kServices.size());
  for (size_t i = 0; i < std::size(cases); i++) {
    Handle expected = cases[i].entry < 0 ? 0 : handles[cases[i].entry];
    EXPECT_EQ(found[i], expected) << "looking for \"" << cases[i].wanted << "\"";
  }
  EXPECT_NE(handles[3], handles[4]);
}

TEST(EnvGetHandle, PlainProcessHasNoServices) {
  Handle found = 1;
  auto result = quill::test::runGuest({.plain = true}, [&](int, char**) {
    found = envGetHandle("srv:");
    return 0;
  });
  ASSERT_EQ(result.status, quill::sim::kEnded) << result.message;
  EXPECT_EQ(found, 0u);
}

TEST(EnvDestroyHandles, ClosesEveryHandleOnceInListOrder) {
  static const char kFirst[] = "first", kSecond[] = "second", kDone[] = "done";
  std::vector<Handle> handles;
  u32 numAfter = 1;
  Handle foundAfter = 1;
  auto run = spine::runTraced({.handOver = kServices}, [&](int, char**) {
    {
      quill::test::HostMemory host;  // the test keeps the vector
      handles = handlesInList();
    }
    mark(kFirst);
    envDestroyHandles();
    mark(kSecond);
    envDestroyHandles();
    mark(kDone);
    numAfter = reinterpret_cast<service_list_t*>(static_cast<uintptr_t>(__service_ptr))->num;
    foundAfter = envGetHandle("srv:");
    return 0;
  });
  ASSERT_EQ(run.result.status, quill::sim::kEnded) << run.result.message;
  auto first = callsBetween(run.calls, kFirst, kSecond);
  ASSERT_EQ(first.size(), handles.size());
  for (size_t i = 0; i < handles.size(); i++) {
    EXPECT_EQ(first[i].name, "CloseHandle");
    EXPECT_EQ(first[i].in[0], handles[i]);
    EXPECT_EQ(first[i].out[0], 0u);
  }
  EXPECT_TRUE(callsBetween(run.calls, kSecond, kDone).empty());
  EXPECT_EQ(numAfter, 0u);
  EXPECT_EQ(foundAfter, 0u);
}

}  // namespace
