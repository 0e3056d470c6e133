// The SD card's path resolver: which paths it takes, as what names, and which it refuses with
// what; then the walk beneath the card's folder, which follows no link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/services/card_names.h"
#include "sim/services/card_path.h"
#include "tests/sdmc/sdmc_test_support.h"

namespace {

using quill::sim::CardPath;
using quill::sim::decodeCardPath;
using quill::sim::HostFd;
using quill::sim::kPathAscii;
using quill::sim::kPathUtf16;
namespace rc = quill::sim::rc;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<uint8_t> asciiBytes(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> utf16Bytes(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (const char16_t unit : text + u'\0') {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

struct PathCase {
  const char* name;
  uint32_t type;
  std::vector<uint8_t> bytes;
  rc::Result result;
  std::vector<std::string> names;  // when taken
};

TEST(CardPath, WhatIsTakenAndWhatIsRefused) {
  const std::string name255(255, 'n'), name256(256, 'n');
  // Three names of 64 characters, then one of 65 or 66: 261 and 262 units.
  std::string long261, name64(64, 'd'), name65(65, 'e');
  for (int i = 0; i < 3; ++i) long261 += "/" + name64;
  long261 += "/" + name65;
  std::u16string emoji127, emoji128;  // each one two units
  for (int i = 0; i < 127; ++i) emoji127 += u"\U0001F600";
  emoji128 = emoji127 + u"\U0001F600";
  std::vector<uint8_t> nulInside = asciiBytes("/a");
  nulInside.insert(nulInside.end(), {'b', 0});
  std::vector<uint8_t> unterminated = asciiBytes("/a");
  unterminated.back() = 'b';
  std::vector<uint8_t> odd = utf16Bytes(u"/a");
  odd.pop_back();

  const PathCase cases[] = {
      {"the root", kPathAscii, asciiBytes("/"), rc::kSuccess, {}},
      {"names", kPathAscii, asciiBytes("/a/b.txt"), rc::kSuccess, {"a", "b.txt"}},
      {"empty names skipped", kPathAscii, asciiBytes("//a///b/"), rc::kSuccess, {"a", "b"}},
      {"UTF-16",
       kPathUtf16,
       utf16Bytes(u"/\u00e9t\u00e9/x"),
       rc::kSuccess,
       {"\xc3\xa9t\xc3\xa9", "x"}},
      {"a surrogate pair",
       kPathUtf16,
       utf16Bytes(u"/\U0001F600"),
       rc::kSuccess,
       {"\xf0\x9f\x98\x80"}},
      {"a name of 255", kPathAscii, asciiBytes("/" + name255), rc::kSuccess, {name255}},
      {"a name of 256", kPathAscii, asciiBytes("/" + name256), rc::kFsPathTooLong, {}},
      {"a path of 261",
       kPathAscii,
       asciiBytes(long261),
       rc::kSuccess,
       {name64, name64, name64, name65}},
      {"a path of 262", kPathAscii, asciiBytes(long261 + "e"), rc::kFsPathTooLong, {}},
      {"a name of 254 units", kPathUtf16, utf16Bytes(u"/" + emoji127), rc::kSuccess, {}},
      {"a name of 256 units", kPathUtf16, utf16Bytes(u"/" + emoji128), rc::kFsPathTooLong, {}},
      {"an empty path type", 1, asciiBytes(""), rc::kFsInvalidPath, {}},
      {"a binary path type", 2, asciiBytes("/a"), rc::kFsInvalidPath, {}},
      {"no bytes", kPathAscii, {}, rc::kFsInvalidPath, {}},
      {"just the zero", kPathAscii, asciiBytes(""), rc::kFsInvalidPath, {}},
      {"a NUL inside", kPathAscii, nulInside, rc::kFsInvalidPath, {}},
      {"no terminating zero", kPathAscii, unterminated, rc::kFsInvalidPath, {}},
      {"an odd UTF-16 size", kPathUtf16, odd, rc::kFsInvalidPath, {}},
      {"a lone high surrogate", kPathUtf16, utf16Bytes(u"/a\xD800"), rc::kFsInvalidPath, {}},
      {"a lone low surrogate", kPathUtf16, utf16Bytes(u"/\xDC00"), rc::kFsInvalidPath, {}},
      {"a byte past ASCII", kPathAscii, asciiBytes("/\x80"), rc::kFsInvalidPath, {}},
      {"no leading slash", kPathAscii, asciiBytes("a/b"), rc::kFsInvalidPath, {}},
      {"..", kPathAscii, asciiBytes("/.."), rc::kFsInvalidPath, {}},
      {".. inside", kPathAscii, asciiBytes("/a/../b"), rc::kFsInvalidPath, {}},
      {".", kPathAscii, asciiBytes("/./a"), rc::kFsInvalidPath, {}},
      {"a colon", kPathAscii, asciiBytes("/sdmc:x"), rc::kFsInvalidPath, {}},
      {"a backslash", kPathAscii, asciiBytes("/a\\..\\b"), rc::kFsInvalidPath, {}},
      {"a control character", kPathAscii, asciiBytes("/a\x01"), rc::kFsInvalidPath, {}},
  };
  for (const PathCase& c : cases) {
    const CardPath path = decodeCardPath(c.type, c.bytes);
    EXPECT_EQ(path.refusal.result, c.result) << c.name << ": " << path.refusal.why;
    if (c.result == rc::kSuccess && !c.names.empty()) {
      EXPECT_THAT(path.names, ElementsAreArray(c.names)) << c.name;
    } else if (c.result != rc::kSuccess) {
      EXPECT_THAT(path.names, IsEmpty()) << c.name;
    }
  }
}

// A name from the host folder that the card could not hold is left out of listings.
TEST(CardPath, CardNames) {
  std::u16string units;
  EXPECT_TRUE(quill::sim::cardName("caf\xc3\xa9.txt", units));
  EXPECT_EQ(units, u"caf\u00e9.txt");
  for (const char* name :
       {"", ".", "..", "a:b", "a*b", "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "tab\there"}) {
    EXPECT_FALSE(quill::sim::cardName(name, units)) << name;
  }
  EXPECT_FALSE(quill::sim::cardName(std::string(256, 'n'), units));
}

// FAT's long names keep their case, but two names that differ only in it are one name:
// simple case folding of ASCII, Latin-1 and the rest of the Basic Multilingual Plane.
TEST(CardPath, NamesThatAreOneToTheCard) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  } pairs[] = {
      {"Case.TXT", "case.txt", true},
      {"CASE.txt", "case.txt", true},
      {"case.txt", "case.txt ", false},
      {"caf\xc3\xa9", "CAF\xc3\x89", true},    // e acute, Latin-1
      {"\xc3\xbf", "\xc5\xb8", true},          // y diaeresis folds from Latin Extended-A
      {"\xc2\xb5", "\xce\xbc", true},          // the micro sign is Greek mu
      {"\xce\xa3\xce\xbf\xcf\x82", "\xcf\x83\xce\xbf\xcf\x83", true},  // final sigma
      {"\xd0\x96", "\xd0\xb6", true},          // Cyrillic zhe
      {"\xe2\x84\xaa", "k", true},             // the Kelvin sign
      {"\xef\xbc\xa1", "\xef\xbd\x81", true},  // fullwidth A
      {"\xc3\x9f", "ss", false},               // sharp s folds to two, not simply
      {"\xc4\xb0", "i", false},                // dotted capital I: Turkish only
      {"a", "b", false},
      {"a:b", "A:B", false},                   // no card names at all
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(quill::sim::sameCardName(p.a, p.b), p.same) << p.a << " " << p.b;
    EXPECT_EQ(quill::sim::sameCardName(p.b, p.a), p.same) << p.b << " " << p.a;
  }
}

// The walk goes down one real directory at a time: a file or a link on the way stops it.
TEST(CardPath, TheWalkFollowsNoLink) {
  sdmctest::ScratchCard card;
  namespace fs = std::filesystem;
  fs::create_directories(card.path() / "dir/sub");
  card.write("file", "f");
  fs::create_symlink("dir", card.path() / "inside");
  fs::create_symlink("..", card.path() / "up");
  HostFd root(::open(card.path().c_str(), O_RDONLY | O_DIRECTORY));
  struct Walk {
    std::vector<std::string> names;
    rc::Result result;
  } walks[] = {
      {{"x"}, rc::kSuccess},
      {{"dir", "sub", "x"}, rc::kSuccess},
      {{"missing", "x"}, rc::kFsNotFound},
      {{"file", "x"}, rc::kFsNotADirectory},
      {{"inside", "x"}, rc::kFsAccessDenied},
      {{"up", "card", "x"}, rc::kFsAccessDenied},
      {{"dir", "up", "x"}, rc::kFsNotFound},
      {{"DIR", "Sub", "x"}, rc::kSuccess},
  };
  for (const Walk& w : walks) {
    HostFd parent;
    EXPECT_EQ(quill::sim::openParent(root.get(), w.names, parent).result, w.result)
        << w.names.front();
    EXPECT_EQ(parent.valid(), w.result == rc::kSuccess);
  }
}

}  // namespace
