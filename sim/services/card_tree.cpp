#include "sim/services/card_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "sim/services/card_names.h"

namespace quill::sim {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The way back up: for each directory the walk went down from, what it is and where its
// listing goes on. Mapped pages, grown by remapping, so that no heap lock is ever taken.
class Trail {
 public:
  struct Level {
    dev_t dev;
    ino_t ino;
    off_t resume;
  };

  Trail() = default;
  ~Trail() {
    if (levels_ != nullptr) ::munmap(levels_, capacity_ * sizeof(Level));
  }
  Trail(const Trail&) = delete;
  Trail& operator=(const Trail&) = delete;

  bool empty() const { return size_ == 0; }
  bool push(const Level& level) {
    if (size_ == capacity_ && !grow()) return false;
    levels_[size_++] = level;
    return true;
  }
  Level pop() { return levels_[--size_]; }

 private:
  bool grow() {
    const size_t bigger = capacity_ == 0 ? 4096 / sizeof(Level) : capacity_ * 2;
    void* mem = levels_ == nullptr ? ::mmap(nullptr, bigger * sizeof(Level), PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(levels_, capacity_ * sizeof(Level),
                                              bigger * sizeof(Level), MREMAP_MAYMOVE);
    if (mem == MAP_FAILED) return false;
    levels_ = static_cast<Level*>(mem);
    capacity_ = bigger;
    return true;
  }

  Level* levels_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The directory a walk is in, read a buffer of entries at a time with getdents64 (readdir's
// stream would take memory from the heap).
class Cursor {
 public:
  explicit Cursor(int dir) : fd_(::openat(dir, ".", kDirFlags)) {}
  ~Cursor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Starts the listing again at `offset` (0: the beginning).
  void seek(off_t offset) {
    ::lseek(fd_, offset, SEEK_SET);
    used_ = filled_ = 0;
  }

  // The next entry but "." and "..", with the offset its listing goes on at; false at the end
  // (`error` then says whether the listing failed).
  bool next(const char*& name, off_t& resume, int& error) {
    for (;;) {
      if (used_ == filled_) {
        const long n = ::syscall(SYS_getdents64, fd_, buffer_, sizeof buffer_);
        if (n <= 0) {
          error = n < 0 ? errno : 0;
          return false;
        }
        filled_ = static_cast<size_t>(n);
        used_ = 0;
      }
      // struct linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
      const char* record = buffer_ + used_;
      uint16_t length;
      std::memcpy(&resume, record + 8, sizeof resume);
      std::memcpy(&length, record + 16, sizeof length);
      used_ += length;
      name = record + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return true;
    }
  }

  // Steps into the directory `name` of this one, or up to this one's parent, which must be
  // `expected`. 0 or the host's error; on an error the cursor stays where it was.
  int down(const char* name) { return step(::openat(fd_, name, kDirFlags), nullptr); }
  int up(const Trail::Level& expected) {
    return step(::openat(fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC), &expected);
  }

  bool identify(Trail::Level& level) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    return true;
  }

 private:
  int step(int to, const Trail::Level* expected) {
    if (to < 0) return errno;
    if (expected != nullptr) {
      struct stat st;
      if (::fstat(to, &st) != 0 || st.st_dev != expected->dev || st.st_ino != expected->ino) {
        ::close(to);
        return ESTALE;
      }
    }
    ::close(fd_);
    fd_ = to;
    used_ = filled_ = 0;
    return 0;
  }

  int fd_;
  size_t used_ = 0, filled_ = 0;
  alignas(8) char buffer_[4096];
};

}  // namespace

uint64_t bytesInTree(int dir) {
  Cursor cursor(dir);
  if (!cursor.valid()) return 0;
  Trail trail;
  uint64_t bytes = 0;
  for (;;) {
    const char* name;
    off_t resume;
    int error;
    if (!cursor.next(name, resume, error)) {
      if (trail.empty()) return bytes;
      const Trail::Level parent = trail.pop();
      if (cursor.up(parent) != 0) return bytes;
      cursor.seek(parent.resume);
      continue;
    }
    struct stat st;
    if (::fstatat(cursor.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (!isFullNameFile(name)) bytes += static_cast<uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      Trail::Level here{0, 0, resume};
      if (cursor.identify(here) && trail.push(here) && cursor.down(name) != 0) trail.pop();
    }
  }
}

int removeTree(int dir, RemovedFile removed) {
  Cursor cursor(dir);
  if (!cursor.valid()) return errno;
  Trail trail;
  // Each pass lists the directory from its start and removes what it finds. A directory with
  // something in it is entered and emptied first, and the pass over its parent starts again on
  // the way back; a directory is left once a pass finds nothing. So the listing never has to
  // survive removals made while it is read.
  for (;;) {
    cursor.seek(0);
    bool found = false, entered = false;
    const char* name;
    off_t resume;
    int error = 0;
    while (!entered && cursor.next(name, resume, error)) {
      found = true;
      struct stat st;
      if (::fstatat(cursor.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return errno;
      }
      if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(cursor.fd(), name, 0) != 0) return errno;
        if (S_ISREG(st.st_mode) && removed.call != nullptr && !isFullNameFile(name))
          removed.call(removed.context, st);
      } else if (::unlinkat(cursor.fd(), name, AT_REMOVEDIR) != 0) {
        if (errno != ENOTEMPTY && errno != EEXIST) return errno;
        Trail::Level here{0, 0, 0};
        if (!cursor.identify(here) || !trail.push(here)) return ENOMEM;
        if (const int e = cursor.down(name); e != 0) return e;
        entered = true;
      }
    }
    if (error != 0) return error;
    if (entered || found) continue;
    if (trail.empty()) return 0;
    if (const int e = cursor.up(trail.pop()); e != 0) return e;
  }
}

}  // namespace quill::sim
