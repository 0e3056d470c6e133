/*
 * Walks a host directory into two flat lists of nodes, one for directories and one for files, and
 * then lays them out as a single RomFS image in memory. While the walk runs, nodes refer to each
 * other by index. layOut first gives every record its byte offset, because a record names its
 * parent, sibling and first children by offset and some of those come later in the tables. A
 * Builder keeps its lists after a build, so buildRomfs makes a new one for each image.
 */
#include "tools/hbx/romfs_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "source/romfs/romfs_image.h"

namespace quill::tool {

namespace {

namespace fs = std::filesystem;
using romfs::kNone;

// The links are indexes rather than pointers because the lists reallocate as the walk appends to
// them. For files and directories alike, `parent` is an index into dirs_.
struct Node {
  std::u16string name;
  fs::path path;
  bool directory = false;
  uint32_t parent = 0;  // index into the nodes of its kind
  std::vector<uint32_t> dirs, files;
  uint32_t offset = 0;  // of its record in its table
  // Set for files only; dataOffset counts from the header's fileDataOffset, not from the start of
  // the image.
  uint64_t dataOffset = 0, dataSize = 0;
};

// The lead byte alone decides how many bytes a character takes, and a sequence cut off by the end
// of the string ends there. The bytes C3 A9 give n = 2, then 0xC3 & 0x1F = 3, then (3 << 6) | 0x29
// = 0xE9.
std::u16string utf16Of(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t lead = static_cast<uint8_t>(s[i]);
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += n;
    // Above the 16-bit range a character becomes a surrogate pair: 0x1F600 gives 0xD83D, 0xDE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The name's bytes are rounded up to a multiple of 4 so the next record starts aligned: 5 units
// are 10 bytes and take 12.
uint32_t recordSize(size_t fixed, const std::u16string& name) {
  return static_cast<uint32_t>(fixed + ((name.size() * 2 + 3) & ~size_t{3}));
}

class Builder {
 public:
  explicit Builder(std::string& error) : error_(error) {}

  std::optional<std::vector<uint8_t>> build(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
      error_ = root.string() + ": not a directory";
      return std::nullopt;
    }
    // The root is directory 0 with an empty name and parent 0, so it is its own parent and layOut
    // needs no special case for it.
    Node top;
    top.path = root;
    top.directory = true;
    dirs_.push_back(std::move(top));
    // Breadth first, names sorted: the same tree always gives the same image.
    for (uint32_t d = 0; d < dirs_.size(); ++d) {
      std::vector<fs::directory_entry> entries;
      for (const auto& e : fs::directory_iterator(dirs_[d].path, ec)) entries.push_back(e);
      if (ec) return failed(dirs_[d].path, ec);
      std::sort(entries.begin(), entries.end());
      for (const auto& e : entries) {
        Node n;
        n.name = utf16Of(e.path().filename().string());
        n.path = e.path();
        n.directory = e.is_directory(ec);
        n.parent = d;
        // The list's size before the push is the index the new node gets. A push to dirs_ can move
        // every node, hence dirs_[d] is looked up afresh for each entry; it also lengthens the
        // outer loop, which is how subdirectories get their turn.
        auto& kind = n.directory ? dirs_ : files_;
        (n.directory ? dirs_[d].dirs : dirs_[d].files)
            .push_back(static_cast<uint32_t>(kind.size()));
        kind.push_back(std::move(n));
      }
    }
    return layOut();
  }

 private:
  std::nullopt_t failed(const fs::path& p, const std::error_code& ec) {
    error_ = p.string() + ": " + ec.message();
    return std::nullopt;
  }

  static void put32(std::vector<uint8_t>& out, uint32_t at, uint32_t v) {
    std::memcpy(out.data() + at, &v, 4);
  }
  static void put64(std::vector<uint8_t>& out, uint32_t at, uint64_t v) {
    std::memcpy(out.data() + at, &v, 8);
  }

  // Each record's parent, siblings and first children, then the hash chains, then the data.
  std::optional<std::vector<uint8_t>> layOut() {
    // std::exchange hands back the old total as the record's offset and leaves the total moved
    // past it. The root lands at 0 and the next directory at kDirRecord, as the root's name is
    // empty.
    uint32_t dirBytes = 0, fileBytes = 0;
    for (Node& d : dirs_)
      d.offset = std::exchange(dirBytes, dirBytes + recordSize(romfs::kDirRecord, d.name));
    for (Node& f : files_)
      f.offset = std::exchange(fileBytes, fileBytes + recordSize(romfs::kFileRecord, f.name));
    const uint32_t dirBuckets = romfs::bucketCount(static_cast<uint32_t>(dirs_.size()));
    const uint32_t fileBuckets = romfs::bucketCount(static_cast<uint32_t>(files_.size()));

    // Each part starts where the one before it ends, so these lines depend on their order.
    romfs::Header h{};
    h.headerSize = sizeof h;
    h.dirHashOffset = sizeof h;
    h.dirHashSize = dirBuckets * 4;
    h.dirMetaOffset = h.dirHashOffset + h.dirHashSize;
    h.dirMetaSize = dirBytes;
    h.fileHashOffset = h.dirMetaOffset + dirBytes;
    h.fileHashSize = fileBuckets * 4;
    h.fileMetaOffset = h.fileHashOffset + h.fileHashSize;
    h.fileMetaSize = fileBytes;
    // File data starts on a 16-byte boundary: an end at 0x1234 moves up to 0x1240.
    h.fileDataOffset = (h.fileMetaOffset + fileBytes + 15) & ~15u;

    uint64_t data = 0;
    // Contents are held in the order of files_, so contents[i] belongs to files_[i]; the image can
    // only be sized once all are read.
    std::vector<std::vector<uint8_t>> contents;
    for (Node& f : files_) {
      std::ifstream in(f.path, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) {
        error_ = f.path.string() + ": cannot read the file";
        return std::nullopt;
      }
      // A 20-byte first file at 0 puts the second at 32. An empty file takes no room and shares
      // its offset with the next.
      data = (data + 15) & ~uint64_t{15};
      f.dataOffset = data;
      f.dataSize = bytes.size();
      data += bytes.size();
      contents.push_back(std::move(bytes));
    }

    // The vector starts zeroed, which fills the padding after names and between files.
    std::vector<uint8_t> out(h.fileDataOffset + data);
    std::memcpy(out.data(), &h, sizeof h);
    // The bucket heads change while records are chained, so they are gathered here and copied into
    // the image after both loops.
    std::vector<uint32_t> dirHash(dirBuckets, kNone), fileHash(fileBuckets, kNone);
    for (const Node& d : dirs_) {
      const uint32_t at = h.dirMetaOffset + d.offset;
      put32(out, at + 0, dirs_[d.parent].offset);
      put32(out, at + 4, nextSibling(d, dirs_, dirs_[d.parent].dirs));
      // Only the first child is stored; the rest are reached through each child's next sibling,
      // until kNone.
      put32(out, at + 8, d.dirs.empty() ? kNone : dirs_[d.dirs.front()].offset);
      put32(out, at + 12, d.files.empty() ? kNone : files_[d.files.front()].offset);
      chain(out, at + 16, dirHash, dirs_[d.parent].offset, d);
      put32(out, at + 20, static_cast<uint32_t>(d.name.size() * 2));
      std::memcpy(out.data() + at + romfs::kDirRecord, d.name.data(), d.name.size() * 2);
    }
    for (size_t i = 0; i < files_.size(); ++i) {
      const Node& f = files_[i];
      const uint32_t at = h.fileMetaOffset + f.offset;
      put32(out, at + 0, dirs_[f.parent].offset);
      put32(out, at + 4, nextSibling(f, files_, dirs_[f.parent].files));
      put64(out, at + 8, f.dataOffset);
      put64(out, at + 16, f.dataSize);
      chain(out, at + 24, fileHash, dirs_[f.parent].offset, f);
      put32(out, at + 28, static_cast<uint32_t>(f.name.size() * 2));
      std::memcpy(out.data() + at + romfs::kFileRecord, f.name.data(), f.name.size() * 2);
      // An empty vector may return a null data(), which memcpy must not be given even for zero
      // bytes.
      if (!contents[i].empty())
        std::memcpy(out.data() + h.fileDataOffset + f.dataOffset, contents[i].data(),
                    contents[i].size());
    }
    for (uint32_t b = 0; b < dirBuckets; ++b) put32(out, h.dirHashOffset + b * 4, dirHash[b]);
    for (uint32_t b = 0; b < fileBuckets; ++b) put32(out, h.fileHashOffset + b * 4, fileHash[b]);
    return out;
  }

  // Finds `n` by address, so it must be the element inside `kind` and not a copy. The last sibling
  // gets kNone, and so does the root, which is in no list of children.
  static uint32_t nextSibling(const Node& n, const std::vector<Node>& kind,
                              const std::vector<uint32_t>& siblings) {
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
      if (&kind[siblings[i]] == &n) return kind[siblings[i + 1]].offset;
    return kNone;
  }

  // The record goes first in its bucket; the bucket's old head becomes its next.
  static void chain(std::vector<uint8_t>& out, uint32_t nextAt, std::vector<uint32_t>& table,
                    uint32_t parent, const Node& n) {
    // The key is the offset of the parent's record together with the name's UTF-16 units. If
    // records at 24 and then 48 share a bucket, 24 gets kNone as its next, 48 gets 24, and the
    // head ends as 48.
    const uint32_t bucket =
        romfs::nameHash(parent, reinterpret_cast<const uint16_t*>(n.name.data()),
                        static_cast<uint32_t>(n.name.size())) %
        static_cast<uint32_t>(table.size());
    put32(out, nextAt, table[bucket]);
    table[bucket] = n.offset;
  }

  std::string& error_;
  std::vector<Node> dirs_, files_;
};

}  // namespace

std::optional<std::vector<uint8_t>> buildRomfs(const std::string& directory, std::string& error) {
  return Builder(error).build(directory);
}

}  // namespace quill::tool
