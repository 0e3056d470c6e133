// The RomFS image (level 3) as a .hbx embeds it, and the reader of its tables, which the
// runtime's romfs device uses and which holds nothing but plain code so that the converter and
// the runner's --info can read images the same way.
//
//   header (0x28 bytes, u32 each): header size, then offset and size of the directory hash
//   table, the directory records, the file hash table and the file records, then where the
//   file data starts. Offsets are from the image's start; file data offsets from its own.
//
//   directory record: u32 parent, next sibling, first child directory, first file, next in
//                     its hash bucket, name size in bytes; the name, UTF-16, padded to 4
//   file record:      u32 parent, next sibling; u64 data offset, data size; u32 next in its
//                     hash bucket, name size in bytes; the name, UTF-16, padded to 4
//
// Links are offsets into the records' own table, 0xFFFFFFFF for none; the root directory is
// the record at 0, its own parent, with an empty name. A hash table holds the offset of the
// first record of each bucket, where a record's bucket is nameHash(parent, name) modulo the
// table's length.
//
// The image comes from the app's file and may be anything: every offset is checked against
// its table before it is followed, and every walk along links stops after as many steps as the
// table has room for records, so a cycle ends as a refusal, not a hang.
#pragma once

#include <stdint.h>

namespace romfs {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kDirRecord = 0x18;
constexpr uint32_t kFileRecord = 0x20;
// The longest name, in UTF-16 units (as the card's).
constexpr uint32_t kNameUnits = 255;
// The most bytes of tables the reader keeps in memory.
constexpr uint32_t kLargestTables = 16u << 20;

struct Header {
  uint32_t headerSize;
  uint32_t dirHashOffset, dirHashSize;
  uint32_t dirMetaOffset, dirMetaSize;
  uint32_t fileHashOffset, fileHashSize;
  uint32_t fileMetaOffset, fileMetaSize;
  uint32_t fileDataOffset;
};
static_assert(sizeof(Header) == 0x28, "the header is 0x28 bytes");

uint32_t nameHash(uint32_t parent, const uint16_t* name, uint32_t units);
// The hash table length the converter gives a table of `entries` records.
uint32_t bucketCount(uint32_t entries);

struct Dir {
  uint32_t offset, parent, sibling, firstDir, firstFile, next;
  uint32_t units;  // of the name
  const uint16_t* name;
};

struct File {
  uint32_t offset, parent, sibling, next;
  uint64_t dataOffset, dataSize;  // checked to lie inside the image's data
  uint32_t units;
  const uint16_t* name;
};

class Image {
 public:
  // Where the tables end: the bytes [0, tablesEnd) are what `load` takes. 0 when the header is
  // no RomFS's or a table lies past `imageSize`.
  static uint32_t tablesEnd(const Header& h, uint64_t imageSize);

  // `tables` holds the image's first tablesEnd(header) bytes and outlives the image.
  void load(const uint8_t* tables, uint64_t imageSize);

  // False when the record at `offset` is not inside its table whole, name included, or its
  // file's data is not inside the image.
  bool dir(uint32_t offset, Dir& out) const;
  bool file(uint32_t offset, File& out) const;

  // The child of `parent` named `name` (UTF-16, `units` long) through the hash table; false
  // when there is none or the chain is broken (a bad record or a cycle).
  bool findDir(uint32_t parent, const uint16_t* name, uint32_t units, Dir& out) const;
  bool findFile(uint32_t parent, const uint16_t* name, uint32_t units, File& out) const;

  // How many links a walk may follow in each table before it is a cycle.
  uint32_t dirSteps() const { return header_.dirMetaSize / kDirRecord + 1; }
  uint32_t fileSteps() const { return header_.fileMetaSize / kFileRecord + 1; }
  const Header& header() const { return header_; }

 private:
  uint32_t word(uint32_t at) const;
  uint32_t bucketOf(uint32_t hashOffset, uint32_t hashSize, uint32_t parent, const uint16_t* name,
                    uint32_t units) const;

  const uint8_t* tables_ = nullptr;
  uint64_t dataSize_ = 0;
  Header header_{};
};

// Where a path leads: the UTF-8 path's names ("a/b/c", no device; "." and "" skipped, ".."
// the parent), from directory `from`.
struct Found {
  enum Kind { kMissing, kDirectory, kFile, kBroken, kNotADirectory, kBadName } kind;
  Dir dir;
  File file;
};
Found lookup(const Image& image, uint32_t from, const char* path);

}  // namespace romfs
