/*
 * Handles the client's requests on the SD card as a whole: opening archives, files and
 * directories, and creating, renaming and deleting them. A session must send Initialize first,
 * then OpenArchive for a handle that most path commands carry. Handlers decode the path with
 * pathOf, check session and archive with checkArchive, and leave the work to card_. An opened file
 * or directory becomes a new session of files_ or directories_, which serves the commands that
 * follow on it.
 */
#include "sim/services/fs_user.h"

#include "sim/kernel/session.h"
#include "sim/kernel/trace_text.h"
#include "sim/services/fs_common.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {

constexpr uint32_t kArchiveSdmc = 9;
constexpr uint32_t kPathEmpty = 1;
constexpr uint32_t kOpenRead = 1, kOpenWrite = 2, kOpenCreate = 4;
// What GetSdmcArchiveResource reports the card is made of.
constexpr uint32_t kSectorBytes = 0x200;
constexpr uint32_t kClusterBytes = 0x8000;

// Accepts 1, 2, 3, 6 and 7. Create without write (4 or 5), no flags at all and unknown bits are
// refused.
Refusal checkOpenFlags(uint32_t flags) {
  if (flags == 0 || (flags & ~(kOpenRead | kOpenWrite | kOpenCreate)) != 0 ||
      ((flags & kOpenCreate) && !(flags & kOpenWrite))) {
    return {rc::kFsInvalidOpenFlags,
            formatted("open flags 0x%x (read 1, write 2, create 4 with write)", flags)};
  }
  return {};
}

std::string subjectOf(const CardPath& path) {
  return quoted(path.text);
}

}  // namespace

// files_ is built from the member card_, not from the parameter, which has been moved from by
// then. So card_ must be declared before files_ in the class, as members are initialized in that
// order.
FsUserService::FsUserService(std::shared_ptr<SdCard> card)
    : Service("fs:USER"),
      card_(std::move(card)),
      files_(std::make_shared<FsFileService>(card_)),
      directories_(std::make_shared<FsDirectoryService>()) {
  // The two numbers after each name are the counts of normal and translate words. Handlers index
  // req.normal without a check of their own, so one that reads a further word needs its count
  // raised here.
  command(0x0801, "Initialize", 0, 2, &FsUserService::initialize);
  command(0x0802, "OpenFile", 7, 2, &FsUserService::openFile);
  command(0x0803, "OpenFileDirectly", 8, 4, &FsUserService::openFileDirectly);
  command(0x0804, "DeleteFile", 5, 2, &FsUserService::deleteFile);
  command(0x0805, "RenameFile", 9, 4, &FsUserService::renameFile);
  command(0x0806, "DeleteDirectory", 5, 2, &FsUserService::deleteDirectory);
  command(0x0807, "DeleteDirectoryRecursively", 5, 2, &FsUserService::deleteDirectoryRecursively);
  command(0x0808, "CreateFile", 8, 2, &FsUserService::createFile);
  command(0x0809, "CreateDirectory", 6, 2, &FsUserService::createDirectory);
  command(0x080A, "RenameDirectory", 9, 4, &FsUserService::renameDirectory);
  command(0x080B, "OpenDirectory", 4, 2, &FsUserService::openDirectory);
  command(0x080C, "OpenArchive", 3, 2, &FsUserService::openArchive);
  command(0x080E, "CloseArchive", 2, 0, &FsUserService::closeArchive);
  command(0x0812, "GetFreeBytes", 2, 0, &FsUserService::getFreeBytes);
  command(0x0814, "GetSdmcArchiveResource", 0, 0, &FsUserService::getSdmcArchiveResource);
}

// Finds a path in static buffer `buffer`, with its type in normal word `typeWord` and its size in
// the next. A failure is not returned apart but travels in the CardPath's refusal. The handlers
// don't test it; they check the session and archive first and pass the path on to the card.
CardPath FsUserService::pathOf(const IpcRequest& req, unsigned buffer, size_t typeWord) {
  const uint32_t type = req.normal[typeWord], size = req.normal[typeWord + 1];
  auto bytes = req.staticBuffers.find(buffer);
  // The size in the command must equal the size of the buffer that came with it, neither more nor
  // less.
  if (bytes == req.staticBuffers.end() || bytes->second.size() != size) {
    CardPath path;
    path.refusal = {rc::kInvalidCommandShape,
                    formatted("no path of 0x%x bytes in static buffer %u", size, buffer)};
    return path;
  }
  return decodeCardPath(type, bytes->second);
}

// `word` is where the archive handle's two words start. Commands without a handle pass
// req.normal.size(), which skips the handle test and leaves the Initialize test. Initialize counts
// for the session that sent it, while archive handles are looked up in one set for all sessions.
Refusal FsUserService::checkArchive(ServiceContext& ctx, const IpcRequest& req, size_t word) const {
  if (!initialized_.contains(&ctx.session))
    return {rc::kFsNotInitialized, "this session has not sent Initialize"};
  if (word < req.normal.size() && !archives_.contains(wordPair(req.normal, word)))
    return {rc::kFsNotFound, "no archive of this handle is open"};
  return {};
}

// Files and directories share one limit. Callers ask before they open, so with kMaxOpen - 1 open
// one more still goes through.
Refusal FsUserService::checkRoomToOpen() const {
  if (files_->openCount() + directories_->openCount() < kMaxOpen) return {};
  return {rc::kFsTooManyOpenFiles,
          formatted("the process has %zu files and directories open, as many as it may", kMaxOpen)};
}

IpcReply FsUserService::initialize(ServiceContext& ctx, const IpcRequest& req) {
  if (!req.hasProcessId)
    return IpcReply::error(rc::kInvalidCommandShape, "the translate words carry no process id");
  initialized_.insert(&ctx.session);
  return {};
}

// The common end of OpenFile and OpenFileDirectly, called once the session and archive have been
// checked. Flags and room are tested before the card is asked, because opening with the create
// flag may leave a new file behind.
IpcReply FsUserService::openFileSession(const CardPath& path, uint32_t flags) {
  if (Refusal r = checkOpenFlags(flags)) return refused(r, subjectOf(path));
  if (Refusal r = checkRoomToOpen()) return refused(r, subjectOf(path));
  HostFd file;
  std::shared_ptr<CardFile> record;
  if (Refusal r = card_->openFile(path, flags & kOpenWrite, flags & kOpenCreate, file, record))
    return refused(r, subjectOf(path));
  auto session = std::make_shared<KSession>(files_);
  // The record is keyed by the session's address, which stays the same when the shared pointer
  // moves into the reply. Read and write have the same bits in both sets of flags, so a mask is
  // enough; create has done its work and is dropped.
  files_->add(*session, std::move(file), std::move(record), path.text,
              flags & (FsFileService::kRead | FsFileService::kWrite));
  IpcReply reply;
  reply.subject = subjectOf(path);
  reply.moveHandles.push_back(std::move(session));
  return reply;
}

IpcReply FsUserService::openFile(ServiceContext& ctx, const IpcRequest& req) {
  // Words 1 and 2 are the archive handle, 3 and 4 the path's type and size, 5 the open flags.
  const CardPath path = pathOf(req, 0, 3);
  if (Refusal r = checkArchive(ctx, req, 1)) return refused(r, subjectOf(path));
  return openFileSession(path, req.normal[5]);
}

IpcReply FsUserService::openFileDirectly(ServiceContext& ctx, const IpcRequest& req) {
  const CardPath path = pathOf(req, 0, 4);
  // This command names its archive by id and path instead of by handle, so only Initialize is
  // checked here.
  if (Refusal r = checkArchive(ctx, req, req.normal.size())) return refused(r, subjectOf(path));
  auto archivePath = req.staticBuffers.find(2);
  if (archivePath == req.staticBuffers.end() || archivePath->second.size() != req.normal[3])
    return refused({rc::kInvalidCommandShape, "no archive path in static buffer 2 of its size"},
                   subjectOf(path));
  // Word 1 is the archive's id, 2 and 3 its path's type and size; the file's own path follows in
  // words 4 and 5, its flags in 6.
  if (req.normal[1] != kArchiveSdmc || req.normal[2] != kPathEmpty)
    return refused({rc::kFsNotFound, "only the SD card's root is known"}, subjectOf(path));
  return openFileSession(path, req.normal[6]);
}

IpcReply FsUserService::deleteFile(ServiceContext& ctx, const IpcRequest& req) {
  const CardPath path = pathOf(req, 0, 3);
  if (Refusal r = checkArchive(ctx, req, 1)) return refused(r, subjectOf(path));
  // Success goes through refused too: an empty Refusal gives a reply that still names the path.
  return refused(card_->deleteFile(path), subjectOf(path));
}

// The old name has its archive in words 1 and 2 and its path in 3 and 4 with static buffer 1; the
// new name has them in 5 to 8 with static buffer 2. Both archives must be open, and the reply
// names both paths.
IpcReply FsUserService::renameWith(ServiceContext& ctx, const IpcRequest& req, bool directory) {
  const CardPath from = pathOf(req, 1, 3), to = pathOf(req, 2, 7);
  const std::string subject = subjectOf(from) + " " + subjectOf(to);
  if (Refusal r = checkArchive(ctx, req, 1)) return refused(r, subject);
  if (Refusal r = checkArchive(ctx, req, 5)) return refused(r, subject);
  return refused(card_->rename(from, to, directory), subject);
}

IpcReply FsUserService::renameFile(ServiceContext& ctx, const IpcRequest& req) {
  return renameWith(ctx, req, false);
}

IpcReply FsUserService::renameDirectory(ServiceContext& ctx, const IpcRequest& req) {
  return renameWith(ctx, req, true);
}

IpcReply FsUserService::deleteDirectoryWith(ServiceContext& ctx, const IpcRequest& req,
                                            bool recursive) {
  const CardPath path = pathOf(req, 0, 3);
  if (Refusal r = checkArchive(ctx, req, 1)) return refused(r, subjectOf(path));
  return refused(card_->deleteDirectory(path, recursive), subjectOf(path));
}

IpcReply FsUserService::deleteDirectory(ServiceContext& ctx, const IpcRequest& req) {
  return deleteDirectoryWith(ctx, req, false);
}

IpcReply FsUserService::deleteDirectoryRecursively(ServiceContext& ctx, const IpcRequest& req) {
  return deleteDirectoryWith(ctx, req, true);
}

IpcReply FsUserService::createFile(ServiceContext& ctx, const IpcRequest& req) {
  const CardPath path = pathOf(req, 0, 3);
  if (Refusal r = checkArchive(ctx, req, 1)) return refused(r, subjectOf(path));
  // The new file's size is the 64-bit value in words 6 and 7, low word first; word 5 is not read.
  return refused(card_->createFile(path, wordPair(req.normal, 6)), subjectOf(path));
}

IpcReply FsUserService::createDirectory(ServiceContext& ctx, const IpcRequest& req) {
  const CardPath path = pathOf(req, 0, 3);
  if (Refusal r = checkArchive(ctx, req, 1)) return refused(r, subjectOf(path));
  return refused(card_->createDirectory(path), subjectOf(path));
}

IpcReply FsUserService::openDirectory(ServiceContext& ctx, const IpcRequest& req) {
  // The words here start with the archive handle, so handle and path sit one place earlier than in
  // the other path commands.
  const CardPath path = pathOf(req, 0, 2);
  if (Refusal r = checkArchive(ctx, req, 0)) return refused(r, subjectOf(path));
  if (Refusal r = checkRoomToOpen()) return refused(r, subjectOf(path));
  std::vector<SdCard::Entry> entries;
  // The whole listing is taken before the session exists, so a failure here leaves nothing to
  // undo.
  if (Refusal r = card_->listDirectory(path, entries)) return refused(r, subjectOf(path));
  auto session = std::make_shared<KSession>(directories_);
  directories_->add(*session, std::move(entries), path.text);
  IpcReply reply;
  reply.subject = subjectOf(path);
  reply.moveHandles.push_back(std::move(session));
  return reply;
}

IpcReply FsUserService::openArchive(ServiceContext& ctx, const IpcRequest& req) {
  if (!initialized_.contains(&ctx.session))
    return IpcReply::error(rc::kFsNotInitialized, "this session has not sent Initialize");
  const uint32_t archive = req.normal[0], pathType = req.normal[1], pathSize = req.normal[2];
  auto path = req.staticBuffers.find(0);
  if (path == req.staticBuffers.end() || path->second.size() != pathSize)
    return IpcReply::error(rc::kInvalidCommandShape, "no path in static buffer 0 of its size");
  if (archive != kArchiveSdmc || pathType != kPathEmpty)
    return IpcReply::error(rc::kFsNotFound, "only the SD card's root is known");
  // Each call gives out a new number, so opening the card twice yields two handles, and closing
  // one leaves the other usable.
  const uint64_t handle = nextArchive_++;
  archives_.insert(handle);
  IpcReply reply;
  reply.normal = asWordPair(handle);
  return reply;
}

IpcReply FsUserService::closeArchive(ServiceContext&, const IpcRequest& req) {
  // erase returns 0 for a handle that was never given out or is closed already, so a second close
  // is refused.
  if (archives_.erase(wordPair(req.normal, 0)) == 0)
    return IpcReply::error(rc::kFsNotFound, "no archive of this handle is open");
  return {};
}

IpcReply FsUserService::getFreeBytes(ServiceContext& ctx, const IpcRequest& req) {
  if (Refusal r = checkArchive(ctx, req, 0)) return refused(r, {});
  IpcReply reply;
  reply.normal = asWordPair(card_->freeBytes());
  return reply;
}

IpcReply FsUserService::getSdmcArchiveResource(ServiceContext& ctx, const IpcRequest& req) {
  if (Refusal r = checkArchive(ctx, req, req.normal.size())) return refused(r, {});
  IpcReply reply;
  // Capacity and free space are given in whole clusters, rounded down: 100000 free bytes are 3
  // clusters of 32768. The casts hold for sizes below 2^47 bytes, where the count still fits 32
  // bits.
  reply.normal = {kSectorBytes, kClusterBytes,
                  static_cast<uint32_t>(card_->capacity() / kClusterBytes),
                  static_cast<uint32_t>(card_->freeBytes() / kClusterBytes)};
  return reply;
}

}  // namespace quill::sim
