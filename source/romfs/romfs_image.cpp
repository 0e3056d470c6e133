/*
 * Interprets the header and tables of a RomFS image held in memory and resolves paths in them;
 * file contents are not read here. Image::tablesEnd checks a header and says how many bytes to
 * load, Image::load adopts that buffer, and records are then decoded and checked each time one is
 * reached. lookup converts each path component to UTF-16, hashes it with its parent's offset and
 * follows the bucket's chain. Image keeps a pointer to the buffer, and the names in Dir and File
 * point into it, so it must outlive them all.
 */
#include "romfs/romfs_image.h"

#include <string.h>

namespace romfs {

namespace {

bool within(uint64_t offset, uint64_t size, uint64_t limit) {
  // Written as a subtraction because offset + size could wrap round and pass; limit - offset
  // cannot, once the first test holds.
  return offset <= limit && size <= limit - offset;
}

bool sameName(const uint16_t* a, uint32_t aUnits, const uint16_t* b, uint32_t bUnits) {
  return aUnits == bUnits && memcmp(a, b, aUnits * 2) == 0;
}

// One name of a UTF-8 path into UTF-16; false when it is no UTF-8 or too long.
bool utf16Name(const char* s, size_t n, uint16_t* out, uint32_t& units) {
  units = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t lead = static_cast<uint8_t>(s[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF8 ? 0
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    // Refuses a stray continuation byte and a sequence that the component's end cuts short.
    if (length == 0 || i + length > n) return false;
    // The mask keeps the lead byte's payload: for three bytes 0x7F >> 3 is 0x0F, so E2 gives 2.
    uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    i += length;
    // Checked before writing, since `out` has room for just kNameUnits units and a character past
    // U+FFFF takes two.
    if (units + (c >= 0x10000 ? 2 : 1) > kNameUnits) return false;
    if (c >= 0x10000) {
      out[units++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[units++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[units++] = static_cast<uint16_t>(c);
    }
  }
  return true;
}

}  // namespace

// Must match the hash the image's tables were built with, or names that exist are not found. For
// parent 0 and the name "a", the seed 0x075BCD15 rotates to 0xA83ADE68 and the unit 0x61 makes it
// 0xA83ADE09.
uint32_t nameHash(uint32_t parent, const uint16_t* name, uint32_t units) {
  uint32_t hash = parent ^ 123456789u;
  for (uint32_t i = 0; i < units; ++i) {
    hash = (hash >> 5) | (hash << 27);
    hash ^= name[i];
  }
  return hash;
}

// From 19 up, takes the next number with no prime factor up to 17: 20 gives 23, while 361 (19 *
// 19) stays. Smaller counts are only made odd, with 3 as the least.
uint32_t bucketCount(uint32_t entries) {
  if (entries < 3) return 3;
  if (entries < 19) return entries | 1;
  uint32_t n = entries;
  while (n % 2 == 0 || n % 3 == 0 || n % 5 == 0 || n % 7 == 0 || n % 11 == 0 || n % 13 == 0 ||
         n % 17 == 0)
    ++n;
  return n;
}

// Returns the bytes from the image's start that cover the header and all four tables, or 0 to
// refuse the image. Hash tables must be non-empty because bucketOf divides by their bucket count,
// and the directory table must have room for the root's record.
uint32_t Image::tablesEnd(const Header& h, uint64_t imageSize) {
  if (h.headerSize != sizeof(Header) || h.dirHashSize % 4 != 0 || h.fileHashSize % 4 != 0 ||
      h.dirHashSize == 0 || h.fileHashSize == 0 || h.dirMetaSize < kDirRecord ||
      h.fileDataOffset > imageSize)
    return 0;
  const uint64_t tables[4][2] = {{h.dirHashOffset, h.dirHashSize},
                                 {h.dirMetaOffset, h.dirMetaSize},
                                 {h.fileHashOffset, h.fileHashSize},
                                 {h.fileMetaOffset, h.fileMetaSize}};
  uint64_t end = sizeof(Header);
  for (const auto& t : tables) {
    if (t[0] < sizeof(Header) || !within(t[0], t[1], imageSize)) return 0;
    if (t[0] + t[1] > end) end = t[0] + t[1];
  }
  // The cap bounds the buffer that a mount allocates from this value.
  return end <= kLargestTables ? static_cast<uint32_t>(end) : 0;
}

// Checks nothing itself: the header must have passed tablesEnd with the same imageSize, or the
// subtraction could wrap.
void Image::load(const uint8_t* tables, uint64_t imageSize) {
  tables_ = tables;
  memcpy(&header_, tables, sizeof header_);
  dataSize_ = imageSize - header_.fileDataOffset;
}

uint32_t Image::word(uint32_t at) const {
  uint32_t v;
  memcpy(&v, tables_ + at, 4);
  return v;
}

// `out` is filled before the name is checked, so use it only on true. Its links are not checked
// here but when followed, by another call.
bool Image::dir(uint32_t offset, Dir& out) const {
  if (!within(offset, kDirRecord, header_.dirMetaSize) || offset % 4 != 0) return false;
  const uint32_t at = header_.dirMetaOffset + offset;
  out = {offset,
         word(at),
         word(at + 4),
         word(at + 8),
         word(at + 12),
         word(at + 16),
         word(at + 20) / 2,
         reinterpret_cast<const uint16_t*>(tables_ + at + kDirRecord)};
  return word(at + 20) % 2 == 0 && out.units <= kNameUnits &&
         within(offset + kDirRecord, out.units * 2, header_.dirMetaSize);
}

bool Image::file(uint32_t offset, File& out) const {
  if (!within(offset, kFileRecord, header_.fileMetaSize) || offset % 4 != 0) return false;
  const uint32_t at = header_.fileMetaOffset + offset;
  uint64_t data[2];
  memcpy(data, tables_ + at + 8, sizeof data);
  out = {offset,
         word(at),
         word(at + 4),
         word(at + 24),
         data[0],
         data[1],
         word(at + 28) / 2,
         reinterpret_cast<const uint16_t*>(tables_ + at + kFileRecord)};
  // The last test keeps the file's data inside the image, so reads bounded by dataSize stay there
  // too.
  return word(at + 28) % 2 == 0 && out.units <= kNameUnits &&
         within(offset + kFileRecord, out.units * 2, header_.fileMetaSize) &&
         within(out.dataOffset, out.dataSize, dataSize_);
}

uint32_t Image::bucketOf(uint32_t hashOffset, uint32_t hashSize, uint32_t parent,
                         const uint16_t* name, uint32_t units) const {
  // Each bucket is one word: a table of 12 bytes has 3, and hash 7 picks bucket 1, at byte 4.
  return word(hashOffset + nameHash(parent, name, units) % (hashSize / 4) * 4);
}

// The step limit ends a chain that loops. A bad record ends the search as a miss, and `out` may
// then hold some other record of the chain.
bool Image::findDir(uint32_t parent, const uint16_t* name, uint32_t units, Dir& out) const {
  uint32_t at = bucketOf(header_.dirHashOffset, header_.dirHashSize, parent, name, units);
  for (uint32_t steps = dirSteps(); at != kNone && steps > 0; --steps) {
    if (!dir(at, out)) return false;
    if (out.parent == parent && sameName(out.name, out.units, name, units)) return true;
    at = out.next;
  }
  return false;
}

bool Image::findFile(uint32_t parent, const uint16_t* name, uint32_t units, File& out) const {
  uint32_t at = bucketOf(header_.fileHashOffset, header_.fileHashSize, parent, name, units);
  for (uint32_t steps = fileSteps(); at != kNone && steps > 0; --steps) {
    if (!file(at, out)) return false;
    if (out.parent == parent && sameName(out.name, out.units, name, units)) return true;
    at = out.next;
  }
  return false;
}

Found lookup(const Image& image, uint32_t from, const char* path) {
  Found found{Found::kDirectory, {}, {}};
  if (!image.dir(from, found.dir)) return {Found::kBroken, {}, {}};
  uint16_t name[kNameUnits];
  while (*path != '\0') {
    const char* end = strchr(path, '/');
    const size_t n = end ? static_cast<size_t>(end - path) : strlen(path);
    const char* next = end ? end + 1 : path + n;
    if (found.kind == Found::kFile) return {Found::kNotADirectory, {}, {}};
    // Skips empty components and ".", so "/a//b" and "a/./b" name the same entry.
    if (n == 0 || (n == 1 && path[0] == '.')) {
      path = next;
      continue;
    }
    if (n == 2 && path[0] == '.' && path[1] == '.') {
      if (!image.dir(found.dir.parent, found.dir)) return {Found::kBroken, {}, {}};
      path = next;
      continue;
    }
    uint32_t units = 0;
    if (!utf16Name(path, n, name, units)) return {Found::kBadName, {}, {}};
    // Saved first because a failed findDir overwrites found.dir, and findFile still needs the
    // parent.
    const uint32_t parent = found.dir.offset;
    if (image.findDir(parent, name, units, found.dir)) {
      found.kind = Found::kDirectory;
    } else if (image.findFile(parent, name, units, found.file)) {
      found.kind = Found::kFile;
    } else {
      return {Found::kMissing, {}, {}};
    }
    path = next;
  }
  return found;
}

}  // namespace romfs
