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
// capacity is refused as out of space. A file open through the card has one owner of its
// counted size, its CardFile, shared by every handle on it: writes and new sizes through any
// handle settle there, and a file deleted while open keeps its bytes counted (as the console's
// card keeps its clusters) until the last handle on it closes, whatever it was resized to in
// between.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/services/card_path.h"
#include "sim/services/temporary_folder.h"

namespace quill::sim {

class SdCard;

// One host file open through the card, shared by every handle on it.
class CardFile {
 public:
  // The last handle closed: a file deleted meanwhile gives its bytes back to the card.
  ~CardFile();
  CardFile(const CardFile&) = delete;
  CardFile& operator=(const CardFile&) = delete;

  // Refused when the card has no room for the file to grow to `newSize` bytes.
  Refusal reserve(uint64_t newSize) const;
  // The file is now `newSize` bytes long, as measured after a write or a new size.
  void settle(uint64_t newSize);

 private:
  friend class SdCard;
  CardFile(SdCard& card, dev_t dev, ino_t ino, uint64_t size)
      : card_(card), dev_(dev), ino_(ino), size_(size) {}

  SdCard& card_;
  dev_t dev_;
  ino_t ino_;
  uint64_t size_;       // counted on the card, linked or not
  bool linked_ = true;  // false once deleted from the card
};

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
  // reading, and for writing too when `write`, and the record its size is counted in.
  Refusal openFile(const CardPath& path, bool write, bool create, HostFd& file,
                   std::shared_ptr<CardFile>& record);
  Refusal createFile(const CardPath& path, uint64_t size);
  Refusal deleteFile(const CardPath& path);
  Refusal createDirectory(const CardPath& path);
  // With `recursive`, everything inside goes too.
  Refusal deleteDirectory(const CardPath& path, bool recursive);
  // Renames a file (or, with `directory`, a directory); the new name must not name another
  // entry. Names are found as FAT finds them (card_names.h), whatever their case.
  Refusal rename(const CardPath& from, const CardPath& to, bool directory);
  // What the directory holds, sorted by name.
  Refusal listDirectory(const CardPath& path, std::vector<Entry>& entries);
  // Puts `bytes` at `path` ("sdmc:/3ds/app.hbx"), making the directories on the way and
  // replacing a file that is there, unless `sameStart` is not zero and the file does not begin
  // with the first `sameStart` bytes of `bytes`.
  Refusal place(const std::string& path, const std::vector<uint8_t>& bytes, size_t sameStart = 0);

 private:
  friend class CardFile;
  using FileKey = std::pair<dev_t, ino_t>;

  Refusal statChild(int parent, const std::string& name, const std::string& shownAs,
                    struct stat& st) const;
  // The directory holding the last name of `path`, and the host name of the entry that name
  // means there (`exists`), or the name a new entry takes.
  Refusal locate(const CardPath& path, HostFd& parent, std::string& name, bool& exists) const;
  // Keeps the full name of `path`'s last name beside its entry `host` in `parent`, when `host`
  // is a long name's (card_names.h).
  Refusal keepNameOf(int parent, const std::string& host, const CardPath& path) const;
  // Refused when the card has no room for `oldSize` bytes to grow to `newSize`; the growth is
  // counted once it is made (settle).
  Refusal reserve(uint64_t oldSize, uint64_t newSize) const;
  void settle(uint64_t oldSize, uint64_t newSize);
  // The regular file `st` was deleted: its bytes go back to the card, or, while it is open,
  // stay with its record until the last close.
  void unlinked(const struct stat& st);
  static void unlinkedInTree(void* card, const struct stat& st);

  std::string folder_;
  std::unique_ptr<TemporaryFolder> temporary_;  // the run's own folder, without --sdmc
  HostFd root_;
  uint64_t capacity_;
  uint64_t used_ = 0;
  std::map<FileKey, std::weak_ptr<CardFile>> open_;
};

}  // namespace quill::sim
