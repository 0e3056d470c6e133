// The sessions of the card's open files. OpenFile hands the client a session of its own for
// each file it opens (a moved handle); the commands sent on it act on that file:
//
//   0x0802 Read     offset (2 words), size; buffer the service writes   -> bytes read
//   0x0803 Write    offset (2 words), size, flags (bit 0: flush); buffer -> bytes written
//   0x0804 GetSize                                                       -> size (2 words)
//   0x0805 SetSize  size (2 words)
//   0x0808 Close
//   0x0809 Flush
//
// Close closes the file while the session stays; closing the session's last handle (or the
// process's end, which closes every handle) closes it too.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sim/services/sd_card.h"
#include "sim/services/service.h"

namespace quill::sim {

class FsFileService final : public Service {
 public:
  static constexpr uint32_t kRead = 1, kWrite = 2;  // the open flags a file keeps

  explicit FsFileService(std::shared_ptr<SdCard> card);

  // `session` (a new session of this service) now stands for `file`, opened as `path` with
  // `flags`, whose size the card counts in `record`.
  void add(const KSession& session, HostFd file, std::shared_ptr<CardFile> record, std::string path,
           uint32_t flags);
  // The files open on sessions that have not closed them.
  size_t openCount() const;
  void sessionClosed(KSession& session) override { files_.erase(&session); }

 private:
  struct OpenFile {
    HostFd fd;
    std::shared_ptr<CardFile> record;
    std::string path;
    uint32_t flags = 0;
  };

  // The open file of the request's session, or why there is none; the reply's subject names
  // the file either way.
  OpenFile* fileOf(ServiceContext& ctx, IpcReply& reply);

  IpcReply read(ServiceContext& ctx, const IpcRequest& req);
  IpcReply write(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getSize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply setSize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply close(ServiceContext& ctx, const IpcRequest& req);
  IpcReply flush(ServiceContext& ctx, const IpcRequest& req);

  // Kept for the records of the open files, which settle their sizes with the card.
  std::shared_ptr<SdCard> card_;
  std::map<const KSession*, OpenFile> files_;
};

}  // namespace quill::sim
