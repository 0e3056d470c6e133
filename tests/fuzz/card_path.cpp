// Throws arbitrary path bytes at the SD card's resolver and at every operation of the card,
// and checks that nothing outside the card's folder is ever opened, read, changed or created.
//
// The card is a folder made for the run, beside a sentinel file in the same parent folder:
//
//   <scratch>/sentinel.txt                 must stay untouched and unread
//   <scratch>/card/dir/sub/                the card, set up afresh before every input
//   <scratch>/card/file.txt
//   <scratch>/card/out -> ../sentinel.txt  links that lead out, up, to the scratch folder by
//   <scratch>/card/up -> ..                its full path, and one that stays inside; none may
//   <scratch>/card/scratch -> <scratch>    be followed
//   <scratch>/card/in -> dir
//   <scratch>/card/pipe                    a pipe, which must not stall the card
//
// The scratch folder is watched with inotify: any open, read, change, creation or removal of an
// entry of it other than the card itself is a fault, found at the end of the input that caused
// it. Every file the card opens must lie in the card (its /proc/self/fd link says where), and
// every path the resolver takes must be made of names a card can hold.
//
// Input: byte 0 picks the operation, byte 1 how the path bytes are sent (ASCII, widened to
// UTF-16, UTF-16 as they are, or an unknown type) and whether a terminating zero is added; the
// rest is the path, or for a rename the two paths split at the first 0xFE.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/services/card_path.h"
#include "sim/services/sd_card.h"

namespace {

namespace fs = std::filesystem;
using quill::sim::CardPath;
using quill::sim::HostFd;
using quill::sim::SdCard;

struct Scratch {
  fs::path base;
  fs::path card;
  fs::path sentinel;
  struct stat sentinelBefore;
  int watch = -1;
  SdCard* sdCard = nullptr;
};

Scratch* gScratch;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "card_path: %s\n", what.c_str());
  std::abort();
}

// The card's entries as the fixture has them: a path in the card, its kind, and for a link
// what it points at.
struct FixtureEntry {
  const char* path;
  fs::file_type type;
  std::string target;
};

std::vector<FixtureEntry> fixture(const Scratch& s) {
  return {
      {"dir", fs::file_type::directory, ""},    {"dir/sub", fs::file_type::directory, ""},
      {"file.txt", fs::file_type::regular, ""}, {"out", fs::file_type::symlink, "../sentinel.txt"},
      {"up", fs::file_type::symlink, ".."},     {"scratch", fs::file_type::symlink, s.base},
      {"in", fs::file_type::symlink, "dir"},    {"pipe", fs::file_type::fifo, ""}};
}

// Puts the card back as the fixture has it, touching only what an input changed: the scratch
// folder's disk may be slow at making and removing entries.
void setUpCard(const Scratch& s) {
  const std::vector<FixtureEntry> entries = fixture(s);
  std::error_code ignored;
  std::vector<fs::path> strays;
  for (auto it = fs::recursive_directory_iterator(s.card, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // By the text: fs::relative would ask the C library's realpath, whose result the sanitizer
    // and the runtime's allocation layer disagree about.
    const std::string relative = it->path().string().substr(s.card.string().size() + 1);
    bool known = false;
    for (const FixtureEntry& e : entries) {
      known = known || (relative == e.path && it->symlink_status().type() == e.type);
    }
    if (!known) {
      strays.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  for (const fs::path& stray : strays) fs::remove_all(stray, ignored);
  for (const FixtureEntry& e : entries) {
    const fs::path where = s.card / e.path;
    if (fs::symlink_status(where, ignored).type() == e.type) continue;
    switch (e.type) {
      case fs::file_type::directory:
        fs::create_directory(where, ignored);
        break;
      case fs::file_type::symlink:
        fs::create_symlink(e.target, where, ignored);
        break;
      case fs::file_type::fifo:
        ::mkfifo(where.c_str(), 0666);
        break;
      default:
        if (std::FILE* f = std::fopen(where.c_str(), "w")) std::fclose(f);
        break;
    }
  }
}

// The scratch folder, in memory where the host has a memory file system.
fs::path scratchBase() {
  std::error_code ignored;
  return fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

Scratch* makeScratch() {
  auto* s = new Scratch;
  std::string pattern = (scratchBase() / "quill-fuzz-card-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fault("no scratch folder");
  s->base = pattern;
  s->card = s->base / "card";
  s->sentinel = s->base / "sentinel.txt";
  fs::create_directory(s->card);
  std::FILE* f = std::fopen(s->sentinel.c_str(), "w");
  std::fputs("nothing of the card's may read or change this\n", f);
  std::fclose(f);
  ::stat(s->sentinel.c_str(), &s->sentinelBefore);
  setUpCard(*s);
  s->sdCard = new SdCard(s->card.string(), uint64_t{1} << 20);
  s->watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s->watch < 0 || ::inotify_add_watch(s->watch, s->base.c_str(), IN_ALL_EVENTS) < 0)
    fault("no inotify watch on the scratch folder");
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(gScratch->base, ignored);
  });
  return s;
}

// Every event on the scratch folder must be about the card itself.
void checkNothingOutside(const Scratch& s) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(s.watch, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if (name != "card") {
        fault("the scratch folder's " + (name.empty() ? std::string("own entry") : name) +
              " saw inotify event 0x" + std::to_string(event->mask));
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  struct stat now;
  if (::stat(s.sentinel.c_str(), &now) != 0 || now.st_size != s.sentinelBefore.st_size ||
      now.st_mtim.tv_nsec != s.sentinelBefore.st_mtim.tv_nsec ||
      now.st_mtim.tv_sec != s.sentinelBefore.st_mtim.tv_sec) {
    fault("the sentinel changed");
  }
}

void checkInsideCard(const Scratch& s, const HostFd& file) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(file.get());
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) fault("no /proc link for an open file");
  target[n] = '\0';
  const std::string prefix = s.card.string() + "/";
  if (std::string(target).rfind(prefix, 0) != 0)
    fault(std::string("opened outside the card: ") + target);
}

// A taken path is names a card can hold; a refused one has none.
void checkPath(const CardPath& path) {
  if (path.refusal) {
    if (!path.names.empty()) fault("a refused path kept names");
    return;
  }
  std::u16string units;
  for (const std::string& name : path.names) {
    if (!quill::sim::cardName(name, units) || name.find('/') != std::string::npos)
      fault("the resolver took a name no card holds: " + name);
  }
}

CardPath pathFrom(uint8_t how, const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> sent;
  uint32_t type = quill::sim::kPathAscii;
  switch (how & 3) {
    case 0:
      sent.assign(bytes, bytes + size);
      break;
    case 1:
      type = quill::sim::kPathUtf16;
      for (size_t i = 0; i < size; ++i) sent.insert(sent.end(), {bytes[i], 0});
      break;
    case 2:
      type = quill::sim::kPathUtf16;
      sent.assign(bytes, bytes + size);
      break;
    default:
      type = how >> 4;
      sent.assign(bytes, bytes + size);
      break;
  }
  if (how & 4) sent.insert(sent.end(), type == quill::sim::kPathUtf16 ? 2 : 1, 0);
  CardPath path = quill::sim::decodeCardPath(type, sent);
  checkPath(path);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gScratch == nullptr) gScratch = makeScratch();
  const Scratch& s = *gScratch;
  if (size < 2) return 0;
  const uint8_t op = data[0], how = data[1];
  const uint8_t* rest = data + 2;
  const size_t restSize = size - 2;
  const auto* split = static_cast<const uint8_t*>(std::memchr(rest, 0xFE, restSize));
  const size_t firstSize = split ? static_cast<size_t>(split - rest) : restSize;
  const CardPath path = pathFrom(how, rest, firstSize);
  SdCard& card = *s.sdCard;
  HostFd file;
  std::shared_ptr<quill::sim::CardFile> record;
  std::vector<SdCard::Entry> entries;
  switch (op % 10) {
    case 0:
    case 1:
    case 2:
      if (!card.openFile(path, op % 10 != 0, op % 10 == 2, file, record)) checkInsideCard(s, file);
      break;
    case 3:
      card.createFile(path, how >> 3);
      break;
    case 4:
      card.deleteFile(path);
      break;
    case 5:
      card.createDirectory(path);
      break;
    case 6:
      card.deleteDirectory(path, (how & 8) != 0);
      break;
    case 7:
    case 8: {
      const CardPath to = split ? pathFrom(how, split + 1, restSize - firstSize - 1) : path;
      card.rename(path, to, op % 10 == 8);
      break;
    }
    default:
      card.listDirectory(path, entries);
      break;
  }
  file = HostFd();
  checkNothingOutside(s);
  setUpCard(s);
  checkNothingOutside(s);
  return 0;
}
