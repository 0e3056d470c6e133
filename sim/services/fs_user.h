// "fs:USER", the file-system service: a session is initialised, the SD card archive opened,
// and the card's files and directories opened, created, deleted and renamed in it. Open files
// and directories are sessions of their own (fs_file.h, fs_directory.h). Commands, after the
// header (paths: a type word and a size word here, the path in a static buffer):
//
//   0x0801 Initialize                 process id
//   0x0802 OpenFile                   transaction, archive (2), path, open flags, attributes;
//                                     path in buffer 0                  -> file session
//   0x0803 OpenFileDirectly           transaction, archive id, archive path, file path, open
//                                     flags, attributes; archive path in buffer 2, file path in
//                                     buffer 0                          -> file session
//   0x0804 DeleteFile                 transaction, archive (2), path; buffer 0
//   0x0805 RenameFile                 transaction, archive (2), path, archive (2), path;
//                                     old path in buffer 1, new one in buffer 2
//   0x0806 DeleteDirectory            as DeleteFile
//   0x0807 DeleteDirectoryRecursively as DeleteFile
//   0x0808 CreateFile                 transaction, archive (2), path, attributes, size (2)
//   0x0809 CreateDirectory            transaction, archive (2), path, attributes
//   0x080A RenameDirectory            as RenameFile
//   0x080B OpenDirectory              archive (2), path; buffer 0         -> directory session
//   0x080C OpenArchive                archive id, path; buffer 0         -> archive (2)
//   0x080E CloseArchive               archive (2)
//   0x0812 GetFreeBytes               archive (2)                        -> bytes (2)
//   0x0814 GetSdmcArchiveResource     -> sector size, cluster size, clusters, free clusters
//
// Open flags: 1 read, 2 write, 4 create (which needs write). A process may have at most
// kMaxOpen files and directories open at once.
#pragma once

#include <memory>
#include <set>

#include "sim/services/fs_directory.h"
#include "sim/services/fs_file.h"
#include "sim/services/sd_card.h"
#include "sim/services/service.h"

namespace quill::sim {

class FsUserService final : public Service {
 public:
  static constexpr size_t kMaxOpen = 32;

  explicit FsUserService(std::shared_ptr<SdCard> card);
  void sessionClosed(KSession& session) override { initialized_.erase(&session); }

  // What tests look at: the card, and the services of the open files and directories.
  const SdCard& card() const { return *card_; }
  const FsFileService& files() const { return *files_; }
  const FsDirectoryService& directories() const { return *directories_; }

 private:
  IpcReply initialize(ServiceContext& ctx, const IpcRequest& req);
  IpcReply openFile(ServiceContext& ctx, const IpcRequest& req);
  IpcReply openFileDirectly(ServiceContext& ctx, const IpcRequest& req);
  IpcReply deleteFile(ServiceContext& ctx, const IpcRequest& req);
  IpcReply renameFile(ServiceContext& ctx, const IpcRequest& req);
  IpcReply deleteDirectory(ServiceContext& ctx, const IpcRequest& req);
  IpcReply deleteDirectoryRecursively(ServiceContext& ctx, const IpcRequest& req);
  IpcReply createFile(ServiceContext& ctx, const IpcRequest& req);
  IpcReply createDirectory(ServiceContext& ctx, const IpcRequest& req);
  IpcReply renameDirectory(ServiceContext& ctx, const IpcRequest& req);
  IpcReply openDirectory(ServiceContext& ctx, const IpcRequest& req);
  IpcReply openArchive(ServiceContext& ctx, const IpcRequest& req);
  IpcReply closeArchive(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getFreeBytes(ServiceContext& ctx, const IpcRequest& req);
  IpcReply getSdmcArchiveResource(ServiceContext& ctx, const IpcRequest& req);

  // The card path a request carries in static buffer `buffer`, of the type and size in its
  // normal words `typeWord` and `typeWord` + 1; a refused path when they disagree.
  static CardPath pathOf(const IpcRequest& req, unsigned buffer, size_t typeWord);
  // Why a request may not act on the archive in its normal words `word` and `word` + 1 (or,
  // with `word` past them, on the card at all), if it may not.
  Refusal checkArchive(ServiceContext& ctx, const IpcRequest& req, size_t word) const;
  // Opens the file and hands the client its session.
  IpcReply openFileSession(const CardPath& path, uint32_t flags);
  IpcReply deleteDirectoryWith(ServiceContext& ctx, const IpcRequest& req, bool recursive);
  IpcReply renameWith(ServiceContext& ctx, const IpcRequest& req, bool directory);
  Refusal checkRoomToOpen() const;

  std::shared_ptr<SdCard> card_;
  std::shared_ptr<FsFileService> files_;
  std::shared_ptr<FsDirectoryService> directories_;
  std::set<const KSession*> initialized_;
  std::set<uint64_t> archives_;
  uint64_t nextArchive_ = 0x100000001ull;
};

}  // namespace quill::sim
