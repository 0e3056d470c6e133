// Principle of operation: resolving the SD card's paths
//
// The card is a host folder (--sdmc DIR, or a folder made for the run). Everything the process
// names on the card must stay inside it: no path it sends may read, write, create or even
// look at anything outside. A path is decoded and checked against these rules first, in this
// order; the first one broken refuses the path, and nothing on the host is touched:
//
//   1. Type: ASCII (3) or UTF-16 (4). Empty and binary paths name no file.    InvalidPath
//   2. Form: a whole number of units, the last one zero and no other zero
//      (a NUL byte inside a path would cut it short on the host).             InvalidPath
//   3. Encoding: ASCII bytes 0x01-0x7F; well-formed UTF-16 (no lone
//      surrogate).                                                            InvalidPath
//   4. Length: at most kMaxPathUnits units before the terminating zero.       PathTooLong
//   5. Root: the path starts with '/'. It is the card's root, never the
//      host's: "/etc/passwd" is the card's /etc/passwd.                       InvalidPath
//   6. Names: split at '/', empty names skipped ("//", a trailing '/');
//      "." and ".." are refused, so a path never climbs, let alone out;
//      a name holds no character a FAT name cannot (controls, " * : < > ?
//      \ |) and at most kMaxNameUnits units.                                  InvalidPath,
//                                                                             PathTooLong
//
// Then it is walked, never handed to the host as a string: from a descriptor of the card's
// root, each name but the last is found as FAT finds it, whatever its case (card_names.h), and
// opened with openat(O_DIRECTORY | O_NOFOLLOW) relative to the directory before it. So every step
// goes down exactly one directory, a symbolic link is never followed (the walk stops at it with
// AccessDenied, whether it points inside or out), and no race of renames or new links can lead the
// walk anywhere but down from the root. The caller acts on the last name relative to its parent
// with calls that do not follow links either (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW, unlinkat, renameat2)
// and refuses a link there the same way.
#include "sim/services/card_path.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/kernel/trace_text.h"
#include "sim/services/card_names.h"

namespace quill::sim {

HostFd::~HostFd() {
  if (fd_ >= 0) ::close(fd_);
}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

namespace {

bool forbiddenInName(char32_t c) {
  if (c < 0x20) return true;
  for (const char bad : {'"', '*', ':', '<', '>', '?', '\\', '|'}) {
    if (c == static_cast<char32_t>(bad)) return true;
  }
  return false;
}

Refusal invalid(std::string why) {
  return {rc::kFsInvalidPath, std::move(why)};
}

// Rules 1-3: the characters of the path, without its terminating zero; a character that breaks
// rule 3 still lands in `chars` (as U+FFFD) so the trace shows where.
Refusal decodeCharacters(uint32_t type, std::span<const uint8_t> bytes, std::u32string& chars) {
  if (type != kPathAscii && type != kPathUtf16)
    return invalid(formatted("a path of type %u names no file (ASCII 3 or UTF-16 4)", type));
  const size_t unit = type == kPathUtf16 ? 2 : 1;
  if (bytes.size() < unit || bytes.size() % unit != 0)
    return invalid(formatted("a path of %zu bytes is no whole number of units", bytes.size()));
  const size_t units = bytes.size() / unit;
  auto at = [&](size_t i) -> char32_t {
    return unit == 2 ? static_cast<char32_t>(bytes[2 * i] | bytes[2 * i + 1] << 8) : bytes[i];
  };
  Refusal refusal;
  auto refuse = [&](std::string why) {
    if (!refusal) refusal = invalid(std::move(why));
    chars += U'\uFFFD';
  };
  for (size_t i = 0; i + 1 < units; ++i) {
    const char32_t c = at(i);
    if (c == 0) {
      refuse(formatted("a NUL at unit %zu, before the path's end", i));
    } else if (unit == 1 && c >= 0x80) {
      refuse(formatted("byte 0x%02x is not ASCII", static_cast<unsigned>(c)));
    } else if (unit == 2 && c >= 0xD800 && c < 0xDC00 && i + 2 < units && at(i + 1) >= 0xDC00 &&
               at(i + 1) < 0xE000) {
      chars += 0x10000 + ((c - 0xD800) << 10) + (at(i + 1) - 0xDC00);
      ++i;
    } else if (unit == 2 && c >= 0xD800 && c < 0xE000) {
      refuse(formatted("a lone UTF-16 surrogate 0x%04x", static_cast<unsigned>(c)));
    } else {
      chars += c;
    }
  }
  if (at(units - 1) != 0) refuse("the path does not end in a zero unit");
  return refusal;
}

size_t utf16Units(std::u32string_view chars) {
  size_t n = 0;
  for (const char32_t c : chars) n += c >= 0x10000 ? 2 : 1;
  return n;
}

}  // namespace

CardPath decodeCardPath(uint32_t type, std::span<const uint8_t> bytes) {
  CardPath path;
  std::u32string chars;
  Refusal refusal = decodeCharacters(type, bytes, chars);
  for (const char32_t c : chars) appendUtf8(path.text, c);
  if (!refusal && utf16Units(chars) > kMaxPathUnits) {
    refusal = {rc::kFsPathTooLong, formatted("the path is %zu units long; the card takes %zu",
                                             utf16Units(chars), kMaxPathUnits)};
  }
  if (!refusal && (chars.empty() || chars[0] != U'/'))
    refusal = invalid("the path does not start at the card's root ('/')");
  std::vector<std::string> names;
  for (size_t start = 1; !refusal && start <= chars.size();) {
    size_t end = chars.find(U'/', start);
    if (end == std::u32string::npos) end = chars.size();
    const std::u32string_view name(chars.data() + start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (name == U"." || name == U"..") {
      refusal = invalid(std::string("the path holds \"") + (name.size() == 1 ? "." : "..") +
                        "\", which the card does not resolve");
    } else if (utf16Units(name) > kMaxNameUnits) {
      refusal = {rc::kFsPathTooLong, formatted("a name of %zu units; the card takes %zu",
                                               utf16Units(name), kMaxNameUnits)};
    } else {
      std::string utf8;
      for (const char32_t c : name) {
        if (forbiddenInName(c)) {
          refusal = invalid(formatted("a name holds U+%04X, which the card's names cannot",
                                      static_cast<unsigned>(c)));
        }
        appendUtf8(utf8, c);
      }
      names.push_back(std::move(utf8));
    }
  }
  if (refusal) {
    path.refusal = std::move(refusal);
  } else {
    path.names = std::move(names);
  }
  return path;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool cardName(std::string_view name, std::u16string& units) {
  units.clear();
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > name.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    i += length;
    // Overlong forms, surrogates and values past Unicode are no characters.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return false;
    if (forbiddenInName(c)) return false;
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units.size() <= kMaxNameUnits;
}

Refusal hostRefusal(int error, const std::string& what) {
  switch (error) {
    case ENOENT:
      return {rc::kFsNotFound, quoted(what) + " does not exist"};
    case EEXIST:
    case ENOTEMPTY:
      return error == EEXIST ? Refusal{rc::kFsAlreadyExists, quoted(what) + " exists"}
                             : Refusal{rc::kFsDirectoryNotEmpty, quoted(what) + " is not empty"};
    case ENOTDIR:
      return {rc::kFsNotADirectory, quoted(what) + " is no directory"};
    case EISDIR:
      return {rc::kFsNotAFile, quoted(what) + " is a directory"};
    case ELOOP:
      return {rc::kFsAccessDenied,
              quoted(what) + " is a symbolic link, which the card never follows"};
    case ENAMETOOLONG:
      return {rc::kFsPathTooLong, quoted(what) + " has a name too long for the host"};
    case ENOSPC:
    case EDQUOT:
      return {rc::kFsOutOfSpace, "the host's disk is full"};
    case EACCES:
    case EPERM:
    case EROFS:
      return {rc::kFsAccessDenied, "the host refuses access to " + quoted(what)};
    case EINVAL:
      return invalid("the host refuses " + quoted(what) + " as it stands");
    default:
      return {rc::kFsIoError, formatted("the host's error %d", error) + " on " + quoted(what)};
  }
}

Refusal openParent(int root, const std::vector<std::string>& names, HostFd& parent) {
  HostFd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return hostRefusal(errno, "/");
  std::string walked;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    walked += "/" + names[i];
    std::string name;
    findEntry(dir.get(), names[i], name);
    HostFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      int error = errno;
      // O_NOFOLLOW refuses a link with ELOOP, O_DIRECTORY a file with ENOTDIR; which one a
      // link to a file gets depends on the kernel, so look at what the name is.
      struct stat st;
      if ((error == ENOTDIR || error == ELOOP) &&
          ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
      }
      return hostRefusal(error, walked);
    }
    dir = std::move(next);
  }
  parent = std::move(dir);
  return {};
}

}  // namespace quill::sim
