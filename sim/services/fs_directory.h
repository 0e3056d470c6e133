// The sessions of the card's open directories. OpenDirectory takes what the directory holds
// at that moment, sorted by name, and hands the client a session of its own for it (a moved
// handle):
//
//   0x0801 Read   count; buffer the service writes (count entries)   -> entries read (0: the end)
//   0x0802 Close
//
// An entry is 0x228 bytes:
//
//   +0x000  name, UTF-16, zero-padded to 0x106 units
//   +0x20C  short name: up to 8 characters of the name's stem, upper case, zero-padded (10 bytes)
//   +0x216  short extension: up to 3 characters, upper case, zero-padded (4 bytes)
//   +0x21A  valid (1)    +0x21B  reserved (0)
//   +0x21C  attributes: bit 0 set for a directory
//   +0x220  size in bytes (2 words; 0 for a directory)
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/services/sd_card.h"
#include "sim/services/service.h"

namespace quill::sim {

class FsDirectoryService final : public Service {
 public:
  static constexpr uint32_t kEntryBytes = 0x228;

  FsDirectoryService();

  // `session` (a new session of this service) now reads `entries`, listed from `path`.
  void add(const KSession& session, std::vector<SdCard::Entry> entries, std::string path);
  // The directories open on sessions that have not closed them.
  size_t openCount() const;
  void sessionClosed(KSession& session) override { directories_.erase(&session); }

 private:
  struct OpenDirectory {
    std::vector<SdCard::Entry> entries;
    size_t next = 0;
    std::string path;
    bool closed = false;
  };

  IpcReply read(ServiceContext& ctx, const IpcRequest& req);
  IpcReply close(ServiceContext& ctx, const IpcRequest& req);
  OpenDirectory* directoryOf(ServiceContext& ctx, IpcReply& reply);

  std::map<const KSession*, OpenDirectory> directories_;
};

}  // namespace quill::sim
