/*
 * Carries out the card's file and directory operations on a host folder and counts the bytes its
 * files take. A typical operation passes on the path's own refusal, finds the parent directory and
 * host name with locate, checks the entry with statChild, makes the host call and then updates the
 * count. An entry with a long host name has its full name kept beside it, written before the entry
 * is made and dropped if that fails. CardFile records are found by device and inode in open_, so a
 * deletion can tell whether the file is still open.
 */
#include "sim/services/sd_card.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "sim/kernel/trace_text.h"
#include "sim/services/card_names.h"
#include "sim/services/card_tree.h"

namespace quill::sim {

namespace {

// Calls `visit(name, st)` for every entry of the directory `dir` but "." and "..", with what
// the entry itself is (links not followed).
void forEachEntry(int dir, const std::function<void(const char*, const struct stat&)>& visit) {
  // A descriptor of its own, not a duplicate: a duplicate shares the position in the listing,
  // and the next walk of the same directory would start where this one ended.
  const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return;
  }
  // The entries are taken first: the visitor may remove them, which would disturb the walk.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  for (const std::string& name : names) {
    struct stat st;
    // An entry that vanished since the listing was read fails here and is passed over.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) visit(name.c_str(), st);
  }
}

// Makes a fresh folder under TMPDIR, or under /tmp when that is unset or empty. mkdtemp fills in
// the X's of the pattern in place; an empty result means it failed.
std::string temporaryFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quill-sdmc-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

Refusal atRoot(const char* what) {
  return {rc::kFsInvalidPath, std::string("the card's root is no ") + what};
}

}  // namespace

// When no folder can be made or opened, root_ stays invalid and used_ stays 0; the constructor
// itself reports nothing.
SdCard::SdCard(const std::string& folder, uint64_t capacity)
    : folder_(folder), capacity_(capacity) {
  if (folder_.empty()) {
    folder_ = temporaryFolder();
    if (!folder_.empty()) temporary_ = std::make_unique<TemporaryFolder>(folder_);
  }
  if (!folder_.empty()) root_ = HostFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_.valid()) used_ = bytesInTree(root_.get());
}

SdCard::~SdCard() {
  if (!temporary_) return;
  if (const int error = temporary_->remove(); error != 0) {
    std::fprintf(stderr, "quill: the card's temporary folder %s was not removed: %s\n",
                 folder_.c_str(), std::strerror(error));
  }
}

// Takes the record out of open_, so a later open of the same inode starts a new one. It reaches
// into the card, which must therefore outlive every record.
CardFile::~CardFile() {
  card_.open_.erase({dev_, ino_});
  if (!linked_) card_.settle(size_, 0);
}

Refusal CardFile::reserve(uint64_t newSize) const {
  return card_.reserve(size_, newSize);
}

void CardFile::settle(uint64_t newSize) {
  // The card needs the old size to work out the difference, so size_ changes only afterwards.
  card_.settle(size_, newSize);
  size_ = newSize;
}

// Only marks the record when the file is open. If a file of 100 bytes is deleted while open and
// then grows to 150, the growth is settled as usual and the record's destructor gives back all
// 150.
void SdCard::unlinked(const struct stat& st) {
  auto it = open_.find({st.st_dev, st.st_ino});
  if (std::shared_ptr<CardFile> file = it == open_.end() ? nullptr : it->second.lock()) {
    file->linked_ = false;
  } else {
    settle(static_cast<uint64_t>(st.st_size), 0);
  }
}

// Has the plain function form that removeTree takes together with a context pointer, here the
// card.
void SdCard::unlinkedInTree(void* card, const struct stat& st) {
  static_cast<SdCard*>(card)->unlinked(st);
}

Refusal SdCard::statChild(int parent, const std::string& name, const std::string& shownAs,
                          struct stat& st) const {
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return hostRefusal(errno, shownAs);
  if (S_ISLNK(st.st_mode)) return hostRefusal(ELOOP, shownAs);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return {rc::kFsAccessDenied, quoted(shownAs) + " is neither a file nor a directory"};
  return {};
}

// The path must have at least one name, since the last one is read; callers deal with the root
// first. A missing entry is no refusal here: `exists` is false, and callers that need the entry
// are refused by statChild.
Refusal SdCard::locate(const CardPath& path, HostFd& parent, std::string& name,
                       bool& exists) const {
  if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
  exists = findEntry(parent.get(), path.names.back(), name);
  return {};
}

// Callers run this before they make or rename the entry, so a failure to keep the full name leaves
// no entry without one.
Refusal SdCard::keepNameOf(int parent, const std::string& host, const CardPath& path) const {
  if (!isLongHostName(host)) return {};
  if (const int error = keepFullName(parent, host, path.names.back()); error != 0)
    return hostRefusal(error, path.text);
  return {};
}

Refusal SdCard::openFile(const CardPath& path, bool write, bool create, HostFd& file,
                         std::shared_ptr<CardFile>& record) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return {rc::kFsNotAFile, "the card's root is a directory"};
  HostFd parent;
  std::string name;
  bool exists = false;
  if (Refusal r = locate(path, parent, name, exists)) return r;
  // O_NONBLOCK: a pipe someone left in the folder must not stall the run; it is refused below.
  const int flags = (write ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC;
  // True only when this call writes the full name itself, so a failed open never drops the name of
  // an entry that was there before.
  const bool keeps = create && !exists && isLongHostName(name);
  if (keeps) {
    if (Refusal r = keepNameOf(parent.get(), name, path)) return r;
  }
  HostFd fd(::openat(parent.get(), name.c_str(), flags, 0666));
  if (!fd.valid()) {
    // Saved at once, because the calls that follow may change errno.
    const int error = errno;
    if (keeps) dropFullName(parent.get(), name);
    struct stat st;
    // A link is refused as the link it is, and a directory opened for writing as a directory.
    if (Refusal r = statChild(parent.get(), name, path.text, st)) return r;
    return hostRefusal(error, path.text);
  }
  struct stat st;
  // Asks the open descriptor, not the name, so type, size and inode belong to the file that was
  // really opened.
  if (::fstat(fd.get(), &st) != 0) return hostRefusal(errno, path.text);
  if (S_ISDIR(st.st_mode)) return hostRefusal(EISDIR, path.text);
  if (!S_ISREG(st.st_mode))
    return {rc::kFsAccessDenied, quoted(path.text) + " is neither a file nor a directory"};
  // Reads and writes wait for the disk like the console's; only the open had to be careful.
  ::fcntl(fd.get(), F_SETFL, 0);
  // Indexing adds an empty weak pointer for a file that is not open, which locks to null and gets
  // a new record. A file already open keeps its record and the size counted there.
  std::weak_ptr<CardFile>& shared = open_[{st.st_dev, st.st_ino}];
  record = shared.lock();
  if (!record) {
    record.reset(new CardFile(*this, st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size)));
    shared = record;
  }
  file = std::move(fd);
  return {};
}

Refusal SdCard::createFile(const CardPath& path, uint64_t size) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return atRoot("file to create");
  // Checked before anything is made on the host, so a full card leaves no trace of the file.
  if (Refusal r = reserve(0, size)) return r;
  HostFd parent;
  std::string name;
  bool exists = false;
  if (Refusal r = locate(path, parent, name, exists)) return r;
  if (exists) return hostRefusal(EEXIST, path.text);
  if (Refusal r = keepNameOf(parent.get(), name, path)) return r;
  // O_EXCL makes the host refuse if an entry of that name has appeared since locate looked, so the
  // resize and cleanup below only ever touch a file made here.
  HostFd fd(::openat(parent.get(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  int error = fd.valid() ? 0 : errno;
  if (error == 0 && size > 0 && ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    // Taken before the half-made file is unlinked, which may overwrite errno.
    error = errno;
    ::unlinkat(parent.get(), name.c_str(), 0);
  }
  if (error != 0) {
    if (isLongHostName(name)) dropFullName(parent.get(), name);
    return hostRefusal(error, path.text);
  }
  settle(0, size);
  return {};
}

Refusal SdCard::deleteFile(const CardPath& path) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return atRoot("file to delete");
  HostFd parent;
  std::string name;
  bool exists = false;
  if (Refusal r = locate(path, parent, name, exists)) return r;
  struct stat st;
  // Besides checking the type, this captures the size and inode that unlinked needs once the name
  // is gone.
  if (Refusal r = statChild(parent.get(), name, path.text, st)) return r;
  if (S_ISDIR(st.st_mode)) return hostRefusal(EISDIR, path.text);
  if (::unlinkat(parent.get(), name.c_str(), 0) != 0) return hostRefusal(errno, path.text);
  if (isLongHostName(name)) dropFullName(parent.get(), name);
  unlinked(st);
  return {};
}

Refusal SdCard::createDirectory(const CardPath& path) {
  if (path.refusal) return path.refusal;
  // The root is always there, so creating it is refused like any existing directory.
  if (path.names.empty()) return hostRefusal(EEXIST, "/");
  HostFd parent;
  std::string name;
  bool exists = false;
  if (Refusal r = locate(path, parent, name, exists)) return r;
  if (exists) return hostRefusal(EEXIST, path.text);
  if (Refusal r = keepNameOf(parent.get(), name, path)) return r;
  if (::mkdirat(parent.get(), name.c_str(), 0777) != 0) {
    const int error = errno;
    if (isLongHostName(name)) dropFullName(parent.get(), name);
    return hostRefusal(error, path.text);
  }
  return {};
}

Refusal SdCard::deleteDirectory(const CardPath& path, bool recursive) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return atRoot("directory to delete");
  HostFd parent;
  std::string name;
  bool exists = false;
  if (Refusal r = locate(path, parent, name, exists)) return r;
  struct stat st;
  if (Refusal r = statChild(parent.get(), name, path.text, st)) return r;
  if (!S_ISDIR(st.st_mode)) return hostRefusal(ENOTDIR, path.text);
  if (recursive) {
    HostFd dir(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return hostRefusal(errno, path.text);
    // Files removed from the tree are settled through the callback as they go, so a removal that
    // stops halfway leaves the count matching what was deleted.
    if (const int error = removeTree(dir.get(), {&SdCard::unlinkedInTree, this}); error != 0)
      return hostRefusal(error, path.text);
  }
  // Removes the directory itself. Without `recursive`, this is also where the host refuses one
  // that still holds something.
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
    return hostRefusal(errno, path.text);
  if (isLongHostName(name)) dropFullName(parent.get(), name);
  return {};
}

Refusal SdCard::rename(const CardPath& from, const CardPath& to, bool directory) {
  if (from.refusal) return from.refusal;
  if (to.refusal) return to.refusal;
  const char* kind = directory ? "directory to rename" : "file to rename";
  if (from.names.empty() || to.names.empty()) return atRoot(kind);
  HostFd fromParent, toParent;
  std::string fromName, toName;
  bool fromExists = false, toExists = false;
  if (Refusal r = locate(from, fromParent, fromName, fromExists)) return r;
  if (Refusal r = locate(to, toParent, toName, toExists)) return r;
  struct stat st;
  if (Refusal r = statChild(fromParent.get(), fromName, from.text, st)) return r;
  if (directory != S_ISDIR(st.st_mode)) return hostRefusal(directory ? ENOTDIR : EISDIR, from.text);
  // The new name may name the same entry: in another case, the entry takes the new case (a long
  // name keeps its host name in every case, and only its full name changes); as it stands, there
  // is nothing to do. Either way nothing else is there, so a client that removes what is in the
  // way before renaming again must not be told that something is.
  const std::string newHost = hostNameFor(to.names.back());
  struct stat target;
  std::string current;
  // Same device and inode means both paths lead to one entry. Renaming "a.txt" to "A.TXT" gets
  // here: the current name differs, so if the host name differs too, toExists is cleared and the
  // rename goes ahead.
  if (toExists && ::fstatat(toParent.get(), toName.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
      target.st_dev == st.st_dev && target.st_ino == st.st_ino &&
      cardNameOf(fromParent.get(), fromName.c_str(), current)) {
    if (current == to.names.back()) return {};
    if (newHost == fromName) return keepNameOf(toParent.get(), newHost, to);
    toExists = false;
  }
  if (toExists) return hostRefusal(EEXIST, to.text);
  if (Refusal r = keepNameOf(toParent.get(), newHost, to)) return r;
  // RENAME_NOREPLACE has the host fail with EEXIST if something took the new name after locate
  // looked, instead of replacing it. No bytes are settled, since a rename changes no size.
  if (::renameat2(fromParent.get(), fromName.c_str(), toParent.get(), newHost.c_str(),
                  RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (isLongHostName(newHost)) dropFullName(toParent.get(), newHost);
    // The host answers EINVAL when a directory would move into itself or somewhere below itself.
    if (error == EINVAL)
      return {rc::kFsInvalidPath, quoted(from.text) + " cannot move into " + quoted(to.text)};
    return hostRefusal(error, error == EEXIST ? to.text : from.text);
  }
  // Dropped only after the rename succeeded, so a failed one leaves the old entry with its full
  // name.
  if (isLongHostName(fromName)) dropFullName(fromParent.get(), fromName);
  return {};
}

Refusal SdCard::listDirectory(const CardPath& path, std::vector<Entry>& entries) {
  if (path.refusal) return path.refusal;
  HostFd dir;
  if (path.names.empty()) {
    // A duplicate, because `dir` closes what it holds and root_ must stay open.
    dir = HostFd(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir.valid()) return hostRefusal(errno, "/");
  } else {
    HostFd parent;
    std::string name;
    bool exists = false;
    if (Refusal r = locate(path, parent, name, exists)) return r;
    struct stat st;
    if (Refusal r = statChild(parent.get(), name, path.text, st)) return r;
    if (!S_ISDIR(st.st_mode)) return hostRefusal(ENOTDIR, path.text);
    dir = HostFd(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return hostRefusal(errno, path.text);
  }
  // Cleared only after the last possible refusal, so a refused listing leaves the caller's entries
  // as they were.
  entries.clear();
  forEachEntry(dir.get(), [&](const char* host, const struct stat& st) {
    std::string name;
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && cardNameOf(dir.get(), host, name)) {
      entries.push_back({std::move(name), S_ISDIR(st.st_mode),
                         S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0});
    }
  });
  // The folder's own order depends on the host's file system; the card's must not.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return {};
}

Refusal SdCard::reserve(uint64_t oldSize, uint64_t newSize) const {
  // The first test lets a file shrink or keep its size even on an overfull card, and keeps the
  // subtraction from wrapping. Growing from 100 to 300 bytes with 150 free asks for 200 and is
  // refused.
  if (newSize <= oldSize || newSize - oldSize <= freeBytes()) return {};
  return {rc::kFsOutOfSpace, formatted("%llu more bytes do not fit the %llu free on the card",
                                       static_cast<unsigned long long>(newSize - oldSize),
                                       static_cast<unsigned long long>(freeBytes()))};
}

void SdCard::settle(uint64_t oldSize, uint64_t newSize) {
  if (newSize >= oldSize) {
    used_ += newSize - oldSize;
  } else {
    // Clamped so the unsigned count stops at zero: with 50 bytes in use, giving back 80 leaves 0,
    // not a huge number.
    used_ -= std::min(used_, oldSize - newSize);
  }
}

}  // namespace quill::sim
