// "fs:USER", the file-system service, as far as the SD card component needs it: a session is
// initialised, and the SD card archive is opened and closed. It holds no files.
#pragma once

#include <map>
#include <set>

#include "sim/services/service.h"

namespace quill::sim {

class FsUserService final : public Service {
 public:
  FsUserService();
  void sessionClosed(KSession& session) override { initialized_.erase(&session); }

 private:
  IpcReply initialize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply openArchive(ServiceContext& ctx, const IpcRequest& req);
  IpcReply closeArchive(ServiceContext& ctx, const IpcRequest& req);

  std::set<const KSession*> initialized_;
  std::set<uint64_t> archives_;
  uint64_t nextArchive_ = 0x100000001ull;
};

}  // namespace quill::sim
