#include "sim/services/sd_card.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "sim/kernel/trace_text.h"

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
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) visit(name.c_str(), st);
  }
}

uint64_t bytesInTree(int dir) {
  uint64_t bytes = 0;
  forEachEntry(dir, [&](const char* name, const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
      bytes += static_cast<uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      HostFd child(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.valid()) bytes += bytesInTree(child.get());
    }
  });
  return bytes;
}

// Removes everything in `dir`, adding the bytes of the files it removed to `freed`. Links are
// removed as the entries they are, never followed.
int removeContents(int dir, uint64_t& freed) {
  int error = 0;
  forEachEntry(dir, [&](const char* name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      HostFd child(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.valid()) {
        if (const int e = removeContents(child.get(), freed); e != 0 && error == 0) error = e;
      }
      if (::unlinkat(dir, name, AT_REMOVEDIR) != 0 && error == 0) error = errno;
    } else if (::unlinkat(dir, name, 0) != 0) {
      if (error == 0) error = errno;
    } else if (S_ISREG(st.st_mode)) {
      freed += static_cast<uint64_t>(st.st_size);
    }
  });
  return error;
}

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

SdCard::SdCard(const std::string& folder, uint64_t capacity)
    : folder_(folder), capacity_(capacity) {
  if (folder_.empty()) {
    folder_ = temporaryFolder();
    temporary_ = !folder_.empty();
  }
  if (!folder_.empty()) root_ = HostFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_.valid()) used_ = bytesInTree(root_.get());
}

SdCard::~SdCard() {
  if (!temporary_) return;
  uint64_t freed = 0;
  if (root_.valid()) removeContents(root_.get(), freed);
  ::rmdir(folder_.c_str());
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

Refusal SdCard::openFile(const CardPath& path, bool write, bool create, HostFd& file) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return {rc::kFsNotAFile, "the card's root is a directory"};
  HostFd parent;
  if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
  // O_NONBLOCK: a pipe someone left in the folder must not stall the run; it is refused below.
  const int flags = (write ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK |
                    O_NOCTTY | O_CLOEXEC;
  HostFd fd(::openat(parent.get(), path.names.back().c_str(), flags, 0666));
  if (!fd.valid()) {
    const int error = errno;
    struct stat st;
    // A link is refused as the link it is, and a directory opened for writing as a directory.
    if (Refusal r = statChild(parent.get(), path.names.back(), path.text, st)) return r;
    return hostRefusal(error, path.text);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return hostRefusal(errno, path.text);
  if (S_ISDIR(st.st_mode)) return hostRefusal(EISDIR, path.text);
  if (!S_ISREG(st.st_mode))
    return {rc::kFsAccessDenied, quoted(path.text) + " is neither a file nor a directory"};
  // Reads and writes wait for the disk like the console's; only the open had to be careful.
  ::fcntl(fd.get(), F_SETFL, 0);
  file = std::move(fd);
  return {};
}

Refusal SdCard::createFile(const CardPath& path, uint64_t size) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return atRoot("file to create");
  if (Refusal r = reserve(0, size)) return r;
  HostFd parent;
  if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
  HostFd fd(::openat(parent.get(), path.names.back().c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return hostRefusal(errno, path.text);
  if (size > 0 && ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    const int error = errno;
    ::unlinkat(parent.get(), path.names.back().c_str(), 0);
    return hostRefusal(error, path.text);
  }
  settle(0, size);
  return {};
}

Refusal SdCard::deleteFile(const CardPath& path) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return atRoot("file to delete");
  HostFd parent;
  if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
  struct stat st;
  if (Refusal r = statChild(parent.get(), path.names.back(), path.text, st)) return r;
  if (S_ISDIR(st.st_mode)) return hostRefusal(EISDIR, path.text);
  if (::unlinkat(parent.get(), path.names.back().c_str(), 0) != 0)
    return hostRefusal(errno, path.text);
  settle(static_cast<uint64_t>(st.st_size), 0);
  return {};
}

Refusal SdCard::createDirectory(const CardPath& path) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return hostRefusal(EEXIST, "/");
  HostFd parent;
  if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
  if (::mkdirat(parent.get(), path.names.back().c_str(), 0777) != 0)
    return hostRefusal(errno, path.text);
  return {};
}

Refusal SdCard::deleteDirectory(const CardPath& path, bool recursive) {
  if (path.refusal) return path.refusal;
  if (path.names.empty()) return atRoot("directory to delete");
  HostFd parent;
  if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
  const std::string& name = path.names.back();
  struct stat st;
  if (Refusal r = statChild(parent.get(), name, path.text, st)) return r;
  if (!S_ISDIR(st.st_mode)) return hostRefusal(ENOTDIR, path.text);
  if (recursive) {
    HostFd dir(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return hostRefusal(errno, path.text);
    uint64_t freed = 0;
    const int error = removeContents(dir.get(), freed);
    settle(freed, 0);
    if (error != 0) return hostRefusal(error, path.text);
  }
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
    return hostRefusal(errno, path.text);
  return {};
}

Refusal SdCard::rename(const CardPath& from, const CardPath& to, bool directory) {
  if (from.refusal) return from.refusal;
  if (to.refusal) return to.refusal;
  const char* kind = directory ? "directory to rename" : "file to rename";
  if (from.names.empty() || to.names.empty()) return atRoot(kind);
  HostFd fromParent, toParent;
  if (Refusal r = openParent(root_.get(), from.names, fromParent)) return r;
  if (Refusal r = openParent(root_.get(), to.names, toParent)) return r;
  struct stat st;
  if (Refusal r = statChild(fromParent.get(), from.names.back(), from.text, st)) return r;
  if (directory != S_ISDIR(st.st_mode)) return hostRefusal(directory ? ENOTDIR : EISDIR, from.text);
  if (::renameat2(fromParent.get(), from.names.back().c_str(), toParent.get(),
                  to.names.back().c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    if (error == EINVAL)
      return {rc::kFsInvalidPath, quoted(from.text) + " cannot move into " + quoted(to.text)};
    return hostRefusal(error, error == EEXIST ? to.text : from.text);
  }
  return {};
}

Refusal SdCard::listDirectory(const CardPath& path, std::vector<Entry>& entries) {
  if (path.refusal) return path.refusal;
  HostFd dir;
  if (path.names.empty()) {
    dir = HostFd(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir.valid()) return hostRefusal(errno, "/");
  } else {
    HostFd parent;
    if (Refusal r = openParent(root_.get(), path.names, parent)) return r;
    struct stat st;
    if (Refusal r = statChild(parent.get(), path.names.back(), path.text, st)) return r;
    if (!S_ISDIR(st.st_mode)) return hostRefusal(ENOTDIR, path.text);
    dir = HostFd(::openat(parent.get(), path.names.back().c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return hostRefusal(errno, path.text);
  }
  entries.clear();
  forEachEntry(dir.get(), [&](const char* name, const struct stat& st) {
    std::u16string units;
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && cardName(name, units)) {
      entries.push_back(
          {name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0});
    }
  });
  // The folder's own order depends on the host's file system; the card's must not.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return {};
}

Refusal SdCard::reserve(uint64_t oldSize, uint64_t newSize) const {
  if (newSize <= oldSize || newSize - oldSize <= freeBytes()) return {};
  return {rc::kFsOutOfSpace, formatted("%llu more bytes do not fit the %llu free on the card",
                                       static_cast<unsigned long long>(newSize - oldSize),
                                       static_cast<unsigned long long>(freeBytes()))};
}

void SdCard::settle(uint64_t oldSize, uint64_t newSize) {
  if (newSize >= oldSize) {
    used_ += newSize - oldSize;
  } else {
    used_ -= std::min(used_, oldSize - newSize);
  }
}

}  // namespace quill::sim
