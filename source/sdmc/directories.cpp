// The device's directories: a directory session, read a few entries at a time.
#include <errno.h>
#include <string.h>

#include "sdmc/sdmc_internal.h"

namespace sdmc {

namespace {

// The UTF-8 of a zero-terminated UTF-16 name into `out` (NAME_MAX bytes and a zero); false when
// it does not fit.
bool utf8Name(const u16* units, char* out) {
  constexpr size_t kRoom = 255;
  size_t n = 0;
  for (size_t i = 0; units[i] != 0; ++i) {
    u32 c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    const size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (n + length > kRoom) return false;
    if (length == 1) {
      out[n++] = static_cast<char>(c);
      continue;
    }
    static constexpr u8 kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (size_t k = length; k-- > 0;) {
      out[n + k] = static_cast<char>(k == 0 ? kLead[length] | c : 0x80 | (c & 0x3F));
      c >>= 6;
    }
    n += length;
  }
  out[n] = '\0';
  return true;
}

}  // namespace

int openDirectory(struct _reent* r, void* state, const char* path) {
  auto* dir = static_cast<OpenDirectory*>(state);
  CardPath card;
  if (!toCardPath(r, path, card)) return -1;
  dir->count = dir->next = 0;
  const Result rc = FSUSER_OpenDirectory(&dir->handle, archive(), card.path);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

int nextEntry(struct _reent* r, void* state, char* name, struct stat* st) {
  auto* dir = static_cast<OpenDirectory*>(state);
  for (;;) {
    if (dir->next == dir->count) {
      dir->next = 0;
      const Result rc = FSDIR_Read(dir->handle, &dir->count, OpenDirectory::kBatch, dir->entries);
      if (R_FAILED(rc)) {
        dir->count = 0;
        return fail(r, rc);
      }
      if (dir->count == 0) return 0;
    }
    const FS_DirectoryEntry& entry = dir->entries[dir->next++];
    // The card's names all fit; one that does not is no name the C library could hand out.
    if (!utf8Name(entry.name, name)) continue;
    memset(st, 0, sizeof *st);
    const bool directory = entry.attributes & FS_ATTRIBUTE_DIRECTORY;
    st->st_mode = directory ? S_IFDIR | 0777 : S_IFREG | 0666;
    st->st_size = directory ? 0 : static_cast<off_t>(entry.fileSize);
    return 1;
  }
}

int closeDirectory(struct _reent* r, void* state) {
  const Result rc = FSDIR_Close(static_cast<OpenDirectory*>(state)->handle);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

}  // namespace sdmc
