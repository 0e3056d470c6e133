// Throws arbitrary images at the RomFS reader, as the runtime's romfs device uses it: the
// header checked, then paths looked up through the hash tables and every directory listed
// along its links. Whatever the image, every record handed out lies inside its table with its
// name, every file's data inside the image, and every walk ends (cycles are refused, not
// followed forever).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "source/romfs/romfs_image.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void checkFile(const romfs::Image& image, const romfs::File& f, uint64_t size) {
  const romfs::Header& h = image.header();
  require(f.offset + romfs::kFileRecord + f.units * 2 <= h.fileMetaSize);
  require(h.fileDataOffset + f.dataOffset + f.dataSize <= size);
}

// Lists `dir` and, depth first, its children, within `budget` links in all.
void walk(const romfs::Image& image, const romfs::Dir& dir, uint64_t size, uint32_t& budget) {
  romfs::File file;
  for (uint32_t at = dir.firstFile; at != romfs::kNone && budget > 0; at = file.sibling, --budget) {
    if (!image.file(at, file)) return;
    checkFile(image, file, size);
  }
  romfs::Dir child;
  for (uint32_t at = dir.firstDir; at != romfs::kNone && budget > 0; at = child.sibling) {
    --budget;
    if (!image.dir(at, child)) return;
    require(child.offset + romfs::kDirRecord + child.units * 2 <= image.header().dirMetaSize);
    walk(image, child, size, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  romfs::Header h;
  if (size < sizeof h) return 0;
  std::memcpy(&h, data, sizeof h);
  const uint32_t end = romfs::Image::tablesEnd(h, size);
  if (end == 0) return 0;
  require(end <= size);
  // The reader gets the tables alone, as the device reads them, so that a read past them shows.
  std::vector<uint8_t> tables(data, data + end);
  romfs::Image image;
  image.load(tables.data(), size);
  romfs::Dir root;
  if (!image.dir(0, root)) return 0;
  uint32_t budget = image.dirSteps() + image.fileSteps();
  walk(image, root, size, budget);
  for (const char* path : {"a", "a/b", "dir/file.txt", "../x/./y", "\xc3\xa9", "a/b/c/d/e"}) {
    const romfs::Found found = romfs::lookup(image, 0, path);
    if (found.kind == romfs::Found::kFile) checkFile(image, found.file, size);
  }
  return 0;
}
