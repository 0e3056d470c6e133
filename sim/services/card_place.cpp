// Putting a file on the card before the process starts: what a loader does with the app it
// starts (sim/loader/app_file.h). It goes through the card's own operations, so it is counted,
// refused where the card would refuse it, and never lands outside the card's folder.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/services/sd_card.h"

namespace quill::sim {

Refusal SdCard::place(const std::string& path, const std::vector<uint8_t>& bytes,
                      size_t sameStart) {
  const std::string ascii = path.substr(path.find(':') + 1);
  const CardPath card = decodeCardPath(
      kPathAscii, {reinterpret_cast<const uint8_t*>(ascii.c_str()), ascii.size() + 1});
  if (card.refusal) return card.refusal;
  for (size_t depth = 1; depth < card.names.size(); ++depth) {
    CardPath parent = card;
    parent.names.resize(depth);
    std::vector<Entry> entries;
    if (listDirectory(parent, entries)) {
      if (Refusal r = createDirectory(parent)) return r;
    }
  }
  HostFd file;
  std::shared_ptr<CardFile> record;
  if (sameStart != 0 && !openFile(card, false, false, file, record)) {
    std::vector<uint8_t> start(sameStart);
    const bool same =
        ::pread(file.get(), start.data(), sameStart, 0) == static_cast<ssize_t>(sameStart) &&
        std::equal(start.begin(), start.end(), bytes.begin());
    file = HostFd();
    record.reset();
    if (!same) return {rc::kFsAlreadyExists, "a file of the user's is there, kept as it is"};
  }
  if (Refusal r = openFile(card, true, true, file, record)) return r;
  if (Refusal r = record->reserve(bytes.size())) return r;
  if (::ftruncate(file.get(), 0) != 0 ||
      ::pwrite(file.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    return hostRefusal(errno, card.text);
  record->settle(bytes.size());
  return {};
}

}  // namespace quill::sim
