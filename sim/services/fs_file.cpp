/*
 * Carries out the reads, writes and size changes on files opened on the card, one file per
 * session. add files the open descriptor under its session's address, and each command first gets
 * it back through fileOf, which fills in the refusal if there is none. Commands that can grow a
 * file reserve the room in its CardFile record before touching the host file and settle the size
 * reached afterwards, so the card's count follows the file.
 */
#include "sim/services/fs_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sim/kernel/kernel.h"
#include "sim/kernel/trace_text.h"
#include "sim/services/fs_common.h"
#include "sim/services/lent_buffer.h"

namespace quill::sim {

namespace {

constexpr uint32_t kWriteFlush = 1;
constexpr uint64_t kLargestOffset = INT64_MAX;

// Sets size only on success, and returns an empty Refusal then, which tests as false in the
// callers.
Refusal sizeOf(int fd, const std::string& path, uint64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return hostRefusal(errno, path);
  size = static_cast<uint64_t>(st.st_size);
  return {};
}

}  // namespace

FsFileService::FsFileService(std::shared_ptr<SdCard> card)
    : Service("fs:file"), card_(std::move(card)) {
  command(0x0802, "Read", 3, 2, &FsFileService::read);
  command(0x0803, "Write", 4, 2, &FsFileService::write);
  command(0x0804, "GetSize", 0, 0, &FsFileService::getSize);
  command(0x0805, "SetSize", 2, 0, &FsFileService::setSize);
  command(0x0808, "Close", 0, 0, &FsFileService::close);
  command(0x0809, "Flush", 0, 0, &FsFileService::flush);
}

void FsFileService::add(const KSession& session, HostFd file, std::shared_ptr<CardFile> record,
                        std::string path, uint32_t flags) {
  files_[&session] = OpenFile{std::move(file), std::move(record), std::move(path), flags};
}

// A closed file keeps its map entry with an invalid descriptor, so the size of the map would count
// too many.
size_t FsFileService::openCount() const {
  size_t n = 0;
  for (const auto& [session, file] : files_) n += file.fd.valid() ? 1 : 0;
  return n;
}

FsFileService::OpenFile* FsFileService::fileOf(ServiceContext& ctx, IpcReply& reply) {
  auto it = files_.find(&ctx.session);
  if (it == files_.end()) {
    reply = IpcReply::error(rc::kFsClosed, "no file belongs to this session");
    return nullptr;
  }
  // Set before the closed check, so that refusal names the file as well. Callers return the reply
  // as it stands when they get null.
  reply.subject = quoted(it->second.path);
  if (!it->second.fd.valid()) {
    reply = refused({rc::kFsClosed, "Close closed the file"}, reply.subject);
    return nullptr;
  }
  return &it->second;
}

IpcReply FsFileService::read(ServiceContext& ctx, const IpcRequest& req) {
  IpcReply reply;
  OpenFile* file = fileOf(ctx, reply);
  if (!file) return reply;
  const uint64_t offset = wordPair(req.normal, 0);
  const uint32_t size = req.normal[2];
  uint8_t* bytes = lentBytes(ctx, req, size, 4);
  if (bytes == nullptr)
    return refused(
        {rc::kInvalidCommandShape, "no buffer of the size read that the service may write"},
        reply.subject);
  if (!(file->flags & kRead))
    return refused({rc::kFsWrongOpenMode, "the file was not opened for reading"}, reply.subject);
  uint32_t done = 0;
  // An offset so high that offset + size would pass the largest signed 64-bit value reads 0 bytes,
  // as at the end of the file, instead of being refused. The subtraction cannot wrap, as size has
  // 32 bits.
  while (done < size && offset <= kLargestOffset - size) {
    const long n = ::syscall(SYS_pread64, file->fd.get(), bytes + done, size - done, offset + done);
    // An interrupted call is repeated from where the last one ended.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refused(hostRefusal(errno, file->path), reply.subject);
    // The end of the file: the reply then carries fewer bytes than were asked for.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  reply.normal = {done};
  return reply;
}

IpcReply FsFileService::write(ServiceContext& ctx, const IpcRequest& req) {
  IpcReply reply;
  OpenFile* file = fileOf(ctx, reply);
  if (!file) return reply;
  const uint64_t offset = wordPair(req.normal, 0);
  const uint32_t size = req.normal[2], flags = req.normal[3];
  const uint8_t* bytes = lentBytes(ctx, req, size, 2);
  if (bytes == nullptr)
    return refused(
        {rc::kInvalidCommandShape, "no buffer of the size written that the service may read"},
        reply.subject);
  if (!(file->flags & kWrite))
    return refused({rc::kFsWrongOpenMode, "the file was not opened for writing"}, reply.subject);
  uint64_t oldSize = 0;
  if (Refusal r = sizeOf(file->fd.get(), file->path, oldSize)) return refused(r, reply.subject);
  // Tested by subtraction, because offset + size could wrap and look small to the reserve below.
  if (offset > kLargestOffset - size)
    return refused({rc::kFsOutOfSpace, "a write past the largest offset a file has"},
                   reply.subject);
  // The size the file will have at the end: with 100 bytes in it, 20 written at 40 leave 100,
  // while 20 written at 90 make it 110.
  if (Refusal r = file->record->reserve(std::max(oldSize, offset + size)))
    return refused(r, reply.subject);
  uint32_t done = 0;
  int error = 0;
  while (done < size) {
    const long n =
        ::syscall(SYS_pwrite64, file->fd.get(), bytes + done, size - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    // A call that writes nothing counts as EIO; otherwise the loop would never end.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  // The host file is measured again even after an error, since a write that stopped part way may
  // still have grown it. newSize starts as oldSize because sizeOf leaves it alone on failure.
  uint64_t newSize = oldSize;
  sizeOf(file->fd.get(), file->path, newSize);
  file->record->settle(newSize);
  // After a partial write the host's error is not reported; the client sees it as a byte count
  // below size.
  if (error != 0 && done == 0) return refused(hostRefusal(error, file->path), reply.subject);
  if ((flags & kWriteFlush) && ::fdatasync(file->fd.get()) != 0)
    return refused(hostRefusal(errno, file->path), reply.subject);
  reply.normal = {done};
  return reply;
}

IpcReply FsFileService::getSize(ServiceContext& ctx, const IpcRequest&) {
  IpcReply reply;
  OpenFile* file = fileOf(ctx, reply);
  if (!file) return reply;
  uint64_t size = 0;
  if (Refusal r = sizeOf(file->fd.get(), file->path, size)) return refused(r, reply.subject);
  reply.normal = asWordPair(size);
  return reply;
}

IpcReply FsFileService::setSize(ServiceContext& ctx, const IpcRequest& req) {
  IpcReply reply;
  OpenFile* file = fileOf(ctx, reply);
  if (!file) return reply;
  const uint64_t size = wordPair(req.normal, 0);
  if (!(file->flags & kWrite))
    return refused({rc::kFsWrongOpenMode, "the file was not opened for writing"}, reply.subject);
  // Keeps the cast to off_t below from turning negative.
  if (size > kLargestOffset)
    return refused({rc::kFsOutOfSpace, "a size past the largest a file has"}, reply.subject);
  // Reserved first, so a refusal for lack of room leaves the file at its old size.
  if (Refusal r = file->record->reserve(size)) return refused(r, reply.subject);
  if (::ftruncate(file->fd.get(), static_cast<off_t>(size)) != 0)
    return refused(hostRefusal(errno, file->path), reply.subject);
  file->record->settle(size);
  return reply;
}

IpcReply FsFileService::close(ServiceContext& ctx, const IpcRequest&) {
  IpcReply reply;
  OpenFile* file = fileOf(ctx, reply);
  if (file) {
    // The entry stays in files_ without a valid descriptor, so later commands on the session are
    // told that Close closed the file.
    file->fd = HostFd();
    file->record.reset();
  }
  return reply;
}

IpcReply FsFileService::flush(ServiceContext& ctx, const IpcRequest&) {
  IpcReply reply;
  OpenFile* file = fileOf(ctx, reply);
  // When fileOf gives null, reply already holds its refusal and is returned below.
  if (file && ::fdatasync(file->fd.get()) != 0)
    return refused(hostRefusal(errno, file->path), reply.subject);
  return reply;
}

}  // namespace quill::sim
