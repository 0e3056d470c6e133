// The SD card: a host folder whose contents are the card's, and the room the card has.
//
// Every operation names its entries by CardPath and reaches them only through openParent
// (card_path.h), acting on the last name with calls that follow no link, so nothing outside
// the folder is ever touched. The card holds regular files and directories only: any other
// entry of the folder (a symbolic link, a device, a pipe) is refused wherever it is named and
// left out of listings.
//
// Room: the card's capacity is fixed for the run (--sdmc-size); the bytes in use are the sizes
// of the files in the folder, counted once when the run starts and kept up to date as the
// process creates, grows, shrinks and deletes files. What would take the card past its
// capacity is refused as out of space.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/services/card_path.h"

namespace quill::sim {

class SdCard {
 public:
  // What a directory holds, as the card lists it.
  struct Entry {
    std::string name;  // UTF-8
    bool directory = false;
    uint64_t size = 0;
  };

  static constexpr uint64_t kDefaultCapacity = uint64_t{1} << 30;

  // The card over `folder` (an existing directory), or over a new empty folder of its own when
  // `folder` is empty, which goes again with the card.
  SdCard(const std::string& folder, uint64_t capacity);
  ~SdCard();
  SdCard(const SdCard&) = delete;
  SdCard& operator=(const SdCard&) = delete;

  // The host folder (for messages and tests).
  const std::string& folder() const { return folder_; }
  uint64_t capacity() const { return capacity_; }
  uint64_t freeBytes() const { return used_ >= capacity_ ? 0 : capacity_ - used_; }

  // Opens an existing file (or, with `create`, a new empty one): a host descriptor open for
  // reading, and for writing too when `write`.
  Refusal openFile(const CardPath& path, bool write, bool create, HostFd& file);
  Refusal createFile(const CardPath& path, uint64_t size);
  Refusal deleteFile(const CardPath& path);
  Refusal createDirectory(const CardPath& path);
  // With `recursive`, everything inside goes too.
  Refusal deleteDirectory(const CardPath& path, bool recursive);
  // Renames a file (or, with `directory`, a directory); the new name must not exist yet.
  Refusal rename(const CardPath& from, const CardPath& to, bool directory);
  // What the directory holds, sorted by name.
  Refusal listDirectory(const CardPath& path, std::vector<Entry>& entries);

  // An open file of the card changes size from `oldSize` to `newSize`: refused when the card
  // has no room for the growth, which is counted once the caller made it (settle()).
  Refusal reserve(uint64_t oldSize, uint64_t newSize) const;
  void settle(uint64_t oldSize, uint64_t newSize);

 private:
  Refusal statChild(int parent, const std::string& name, const std::string& shownAs,
                    struct stat& st) const;

  std::string folder_;
  bool temporary_ = false;
  HostFd root_;
  uint64_t capacity_;
  uint64_t used_ = 0;
};

}  // namespace quill::sim
