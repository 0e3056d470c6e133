#include "sim/services/fs_user.h"

#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {
constexpr uint32_t kArchiveSdmc = 9;
constexpr uint32_t kPathEmpty = 1;
}  // namespace

FsUserService::FsUserService() : Service("fs:USER") {
  command(0x0801, "Initialize", 0, 2, &FsUserService::initialize);
  command(0x080C, "OpenArchive", 3, 2, &FsUserService::openArchive);
  command(0x080E, "CloseArchive", 2, 0, &FsUserService::closeArchive);
}

IpcReply FsUserService::initialize(ServiceContext& ctx, const IpcRequest& req) {
  if (!req.hasProcessId)
    return IpcReply::error(rc::kInvalidCommandShape, "the translate words carry no process id");
  initialized_.insert(&ctx.session);
  return {};
}

IpcReply FsUserService::openArchive(ServiceContext& ctx, const IpcRequest& req) {
  if (!initialized_.contains(&ctx.session))
    return IpcReply::error(rc::kFsNotInitialized, "this session has not sent Initialize");
  const uint32_t archive = req.normal[0], pathType = req.normal[1], pathSize = req.normal[2];
  auto path = req.staticBuffers.find(0);
  if (path == req.staticBuffers.end() || path->second.size() != pathSize)
    return IpcReply::error(rc::kInvalidCommandShape, "no path in static buffer 0 of its size");
  if (archive != kArchiveSdmc || pathType != kPathEmpty)
    return IpcReply::error(rc::kFsArchiveNotFound, "only the SD card's root is known");
  const uint64_t handle = nextArchive_++;
  archives_.insert(handle);
  IpcReply reply;
  reply.normal = {static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32)};
  return reply;
}

IpcReply FsUserService::closeArchive(ServiceContext&, const IpcRequest& req) {
  const uint64_t handle = req.normal[0] | (uint64_t{req.normal[1]} << 32);
  if (archives_.erase(handle) == 0)
    return IpcReply::error(rc::kFsArchiveNotFound, "no archive of this handle is open");
  return {};
}

}  // namespace quill::sim
