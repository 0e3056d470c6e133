/*
 * Serves the entries of directories that were listed beforehand, one directory per session. add
 * files a listing under its session's address, Read hands out the next entries in the console's
 * record layout, and Close marks the listing closed. Both commands find their listing through
 * directoryOf, which fills in the refusal when there is none to use.
 */
#include "sim/services/fs_directory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/kernel/kernel.h"
#include "sim/kernel/trace_text.h"
#include "sim/services/fs_common.h"

namespace quill::sim {

namespace {

// Spaces, control characters below them and anything beyond ASCII become an underscore, so each
// unit yields one byte.
char upperAscii(char16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c < 0x80 && c > ' ' ? static_cast<char>(c) : '_';
}

std::array<uint8_t, FsDirectoryService::kEntryBytes> entryBytes(const SdCard::Entry& entry) {
  std::array<uint8_t, FsDirectoryService::kEntryBytes> bytes{};
  std::u16string units;
  cardName(entry.name, units);  // listed entries all have card names
  // Low byte first. The name may fill 0x106 units at most, since the short name starts right after
  // them at 0x20C.
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(units[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
  // The last dot splits a file's name: "save.tar.gz" gives "SAVE.TAR" and "GZ". A directory has no
  // extension, so its dots stay in the stem.
  const size_t dot = entry.directory ? std::u16string::npos : units.rfind(u'.');
  const std::u16string stem = units.substr(0, dot);
  for (size_t i = 0; i < std::min<size_t>(stem.size(), 8); ++i)
    bytes[0x20C + i] = static_cast<uint8_t>(upperAscii(stem[i]));
  if (dot != std::u16string::npos) {
    for (size_t i = 0; i < std::min<size_t>(units.size() - dot - 1, 3); ++i)
      bytes[0x216 + i] = static_cast<uint8_t>(upperAscii(units[dot + 1 + i]));
  }
  bytes[0x21A] = 1;
  const uint32_t attributes = entry.directory ? 1 : 0;
  std::memcpy(&bytes[0x21C], &attributes, sizeof attributes);
  std::memcpy(&bytes[0x220], &entry.size, sizeof entry.size);
  return bytes;
}

}  // namespace

FsDirectoryService::FsDirectoryService() : Service("fs:dir") {
  command(0x0801, "Read", 1, 2, &FsDirectoryService::read);
  command(0x0802, "Close", 0, 0, &FsDirectoryService::close);
}

void FsDirectoryService::add(const KSession& session, std::vector<SdCard::Entry> entries,
                             std::string path) {
  directories_[&session] = OpenDirectory{std::move(entries), 0, std::move(path)};
}

// Closed listings stay in the map until their session ends, so they have to be left out here.
size_t FsDirectoryService::openCount() const {
  return static_cast<size_t>(std::count_if(directories_.begin(), directories_.end(),
                                           [](const auto& d) { return !d.second.closed; }));
}

FsDirectoryService::OpenDirectory* FsDirectoryService::directoryOf(ServiceContext& ctx,
                                                                   IpcReply& reply) {
  auto it = directories_.find(&ctx.session);
  if (it == directories_.end()) {
    reply = IpcReply::error(rc::kFsClosed, "no directory belongs to this session");
    return nullptr;
  }
  reply.subject = quoted(it->second.path);
  if (it->second.closed) {
    reply = refused({rc::kFsClosed, "Close closed the directory"}, reply.subject);
    return nullptr;
  }
  return &it->second;
}

IpcReply FsDirectoryService::read(ServiceContext& ctx, const IpcRequest& req) {
  IpcReply reply;
  OpenDirectory* dir = directoryOf(ctx, reply);
  if (!dir) return reply;
  const uint32_t count = req.normal[0];
  // Dividing the buffer's size avoids overflow: 7780738 entries times 0x228 would wrap to 80 in 32
  // bits and let a tiny buffer pass.
  if (req.buffers.size() != 1 || !(req.buffers[0].rights & 4) ||
      req.buffers[0].size / kEntryBytes < count) {
    return refused(
        {rc::kInvalidCommandShape, "no buffer for the entries that the service may write"},
        reply.subject);
  }
  const GuestMemory& memory = ctx.kernel.process().memory.guest();
  uint32_t n = 0;
  // next lives on between calls: five entries read two at a time give 2, 2, 1 and then 0.
  for (; n < count && dir->next < dir->entries.size(); ++n, ++dir->next) {
    const auto bytes = entryBytes(dir->entries[dir->next]);
    memory.write(req.buffers[0].addr.offset(size_t{n} * kEntryBytes), bytes.data(), bytes.size());
  }
  reply.normal = {n};
  return reply;
}

IpcReply FsDirectoryService::close(ServiceContext& ctx, const IpcRequest&) {
  IpcReply reply;
  if (OpenDirectory* dir = directoryOf(ctx, reply)) dir->closed = true;
  return reply;
}

}  // namespace quill::sim
