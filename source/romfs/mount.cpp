// Mounting the app's RomFS. The console's homebrew loader names the app's own file as its first
// argument (sdmc:/3ds/NAME.hbx); an app started otherwise (the host build, or its console
// executable under the runner) finds the file where the runner put it, sdmc:/3ds/ and the
// executable's name with .hbx. The .hbx header says where the image starts; the image's
// tables are read once and checked here, its file data as it is read.
#include <3ds/romfs.h>

#include <stdlib.h>
#include <string.h>

#include <3ds/services/fs.h>

#include "romfs/romfs_internal.h"
#include "system/files/files.h"

extern int __system_argc;
extern char** __system_argv;

namespace romfs {

namespace {

constexpr int kMaxMounts = 4;
constexpr u32 kHomebrewMagic = 0x58534433;  // the format's magic number, at the file's start
constexpr u32 kExtendedHeaderSize = 0x2C;
constexpr u32 kRomfsOffsetAt = 0x28;
constexpr size_t kLongestPath = 256;

Mount gMounts[kMaxMounts];

// The app's own file on the card, from the card's root.
bool ownPath(char* out) {
  const char* self = __system_argc > 0 && __system_argv ? __system_argv[0] : nullptr;
  if (self == nullptr) return false;
  if (strncmp(self, "sdmc:/", 6) == 0) {
    if (strlen(self + 5) >= kLongestPath) return false;
    strcpy(out, self + 5);
    return true;
  }
  const char* slash = strrchr(self, '/');
  const char* base = slash ? slash + 1 : self;
  const char* dot = strrchr(base, '.');
  const size_t length = dot && dot != base ? static_cast<size_t>(dot - base) : strlen(base);
  if (length + sizeof "/3ds/.hbx" > kLongestPath) return false;
  memcpy(out, "/3ds/", 5);
  memcpy(out + 5, base, length);
  strcpy(out + 5 + length, ".hbx");
  return true;
}

Result readAt(Handle file, u64 offset, void* buffer, u32 size) {
  u32 done = 0;
  while (done < size) {
    u32 n = 0;
    const Result rc =
        FSFILE_Read(file, &n, offset + done, static_cast<uint8_t*>(buffer) + done, size - done);
    if (R_FAILED(rc)) return rc;
    if (n == 0) return kMalformedImage;  // the file ends before what its header promises
    done += n;
  }
  return 0;
}

// The image's offset and size in the app's file, its header and tables into m.tables.
Result readImage(Mount& m) {
  u32 header[kExtendedHeaderSize / 4];
  u64 fileSize = 0;
  Result rc = FSFILE_GetSize(m.file, &fileSize);
  if (R_SUCCEEDED(rc)) rc = readAt(m.file, 0, header, sizeof header);
  if (R_FAILED(rc)) return rc;
  m.imageOffset = header[kRomfsOffsetAt / 4];
  if (header[0] != kHomebrewMagic || (header[1] & 0xFFFF) != kExtendedHeaderSize ||
      m.imageOffset == 0 || m.imageOffset >= fileSize)
    return kMalformedImage;
  const u64 imageSize = fileSize - m.imageOffset;
  Header h;
  if (imageSize < sizeof h) return kMalformedImage;
  rc = readAt(m.file, m.imageOffset, &h, sizeof h);
  if (R_FAILED(rc)) return rc;
  const uint32_t end = Image::tablesEnd(h, imageSize);
  if (end == 0) return kMalformedImage;
  m.tables = static_cast<uint8_t*>(malloc(end));
  if (m.tables == nullptr) return kNoDeviceSlot;
  rc = readAt(m.file, m.imageOffset, m.tables, end);
  if (R_FAILED(rc)) return rc;
  m.image.load(m.tables, imageSize);
  Dir root;
  return m.image.dir(0, root) ? 0 : kMalformedImage;
}

void release(Mount& m) {
  if (m.file != 0) FSFILE_Close(m.file);
  free(m.tables);
  m = Mount{};
  fsExit();
}

Mount* named(const char* name, size_t length) {
  for (Mount& m : gMounts) {
    if (m.name[0] != '\0' && strlen(m.name) == length && memcmp(m.name, name, length) == 0)
      return &m;
  }
  return nullptr;
}

}  // namespace

Mount* mountOf(const char* path, const char** rest) {
  const char* colon = strchr(path, ':');
  if (colon == nullptr) return nullptr;
  *rest = colon + 1;
  return named(path, static_cast<size_t>(colon - path));
}

Result readData(const Mount& m, u64 offset, void* buffer, u32 size, u32& done) {
  return FSFILE_Read(m.file, &done, m.imageOffset + m.image.header().fileDataOffset + offset,
                     buffer, size);
}

}  // namespace romfs

extern "C" {

Result romfsMountSelf(const char* name) {
  using namespace romfs;
  const size_t length = name ? strlen(name) : 0;
  if (length == 0 || length >= kNameBytes || strpbrk(name, ":/") || named(name, length))
    return kNoDeviceSlot;
  Mount* m = nullptr;
  for (Mount& candidate : gMounts) {
    if (candidate.name[0] == '\0' && m == nullptr) m = &candidate;
  }
  char path[kLongestPath];
  if (m == nullptr) return kNoDeviceSlot;
  if (!ownPath(path)) return kMalformedImage;
  Result rc = fsInit();
  if (R_FAILED(rc)) return rc;
  rc = FSUSER_OpenFileDirectly(&m->file, ARCHIVE_SDMC, fsMakePath(PATH_EMPTY, ""),
                               fsMakePath(PATH_ASCII, path), FS_OPEN_READ, 0);
  if (R_SUCCEEDED(rc)) rc = readImage(*m);
  memcpy(m->name, name, length + 1);
  m->device = kDevice;
  m->device.name = m->name;
  if (R_SUCCEEDED(rc) && !files::addDevice(&m->device)) rc = kNoDeviceSlot;
  if (R_FAILED(rc)) release(*m);
  return rc;
}

Result romfsUnmount(const char* name) {
  using namespace romfs;
  Mount* m = name ? named(name, strlen(name)) : nullptr;
  if (m == nullptr) return kNotMounted;
  files::removeDevice(__getreent(), &m->device);
  release(*m);
  return 0;
}

Result romfsInit(void) {
  return romfsMountSelf("romfs");
}

Result romfsExit(void) {
  return romfsUnmount("romfs");
}

}  // extern "C"
