// What the SD card tests share: a host folder to serve as the card, and the file-system
// service's results as the client sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <3ds/services/fs.h>

namespace sdmctest {

constexpr int32_t kNotFound = static_cast<int32_t>(0xC8804478);
constexpr int32_t kAlreadyExists = static_cast<int32_t>(0xC82044BE);
constexpr int32_t kDirectoryNotEmpty = static_cast<int32_t>(0xC92044F0);
constexpr int32_t kOutOfSpace = static_cast<int32_t>(0xC86044D2);
constexpr int32_t kInvalidPath = static_cast<int32_t>(0xE0E046BE);
constexpr int32_t kPathTooLong = static_cast<int32_t>(0xE0E046BF);
constexpr int32_t kNotAFile = static_cast<int32_t>(0xE0C04702);
constexpr int32_t kNotADirectory = static_cast<int32_t>(0xE0C04703);
constexpr int32_t kAccessDenied = static_cast<int32_t>(0xC8A044DC);
constexpr int32_t kTooManyOpenFiles = static_cast<int32_t>(0xC8604463);
constexpr int32_t kInvalidOpenFlags = static_cast<int32_t>(0xE0E044E6);
constexpr int32_t kWrongOpenMode = static_cast<int32_t>(0xE0C044E7);
constexpr int32_t kClosed = static_cast<int32_t>(0xC8A044E8);
constexpr int32_t kInvalidCommandShape = static_cast<int32_t>(0xD9001830);

// A fresh host folder for one test's card, removed with everything in it when the test ends.
class ScratchCard {
 public:
  ScratchCard();
  ~ScratchCard();
  ScratchCard(const ScratchCard&) = delete;
  ScratchCard& operator=(const ScratchCard&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // Every entry under the card, relative to it, sorted ("dir/", "dir/file").
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path base_;  // holds the card and nothing else
  std::filesystem::path path_;
};

// Inside the app: the SD card archive, opened on a session of its own (fsInit must have run).
FS_Archive openCard();

// An ASCII path over `text` (which must outlive it).
inline FS_Path ascii(const char* text) {
  return fsMakePath(PATH_ASCII, text);
}

}  // namespace sdmctest
