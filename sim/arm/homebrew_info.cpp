// quill-run --info APP.hbx: what a homebrew loader shows of the app, and what it carries.
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/arm/app_start.h"
#include "sim/arm/homebrew_image.h"
#include "sim/kernel/run_status.h"
#include "sim/services/card_path.h"
#include "source/romfs/romfs_image.h"

namespace quill::sim::arm {

namespace {

// Stops at a zero unit or at `count`, so a field that fills its whole width needs no terminator.
std::string utf8Of(const uint16_t* units, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && units[i] != 0; ++i) {
    char32_t c = units[i];
    // A surrogate pair becomes one code point, and ++i consumes its second half: D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    appendUtf8(out, c);
  }
  return out;
}

// `offset` is in bytes but `units` in 16-bit units. The copy gives the text the alignment that a
// byte buffer does not promise.
std::string smdhText(const std::vector<uint8_t>& smdh, size_t offset, size_t units) {
  std::vector<uint16_t> text(units);
  std::memcpy(text.data(), smdh.data() + offset, units * 2);
  return utf8Of(text.data(), units);
}

// Lists every file under `dir`, depth first; false when the links run past the records or
// round in a cycle.
bool listFiles(const romfs::Image& image, const romfs::Dir& dir, const std::string& path,
               uint32_t& budget) {
  romfs::File file;
  for (uint32_t at = dir.firstFile; at != romfs::kNone; at = file.sibling) {
    // The budget is shared by reference through the whole recursion, so a cycle runs it out
    // instead of looping forever.
    if (budget-- == 0 || !image.file(at, file)) return false;
    std::printf("  %s%s (%llu bytes)\n", path.c_str(), utf8Of(file.name, file.units).c_str(),
                static_cast<unsigned long long>(file.dataSize));
  }
  // Local to each level, so its sibling link survives the listing of its subtree.
  romfs::Dir child;
  for (uint32_t at = dir.firstDir; at != romfs::kNone; at = child.sibling) {
    if (budget-- == 0 || !image.dir(at, child)) return false;
    if (!listFiles(image, child, path + utf8Of(child.name, child.units) + "/", budget))
      return false;
  }
  return true;
}

bool listRomfs(const std::vector<uint8_t>& bytes, uint64_t offset, std::string& error) {
  romfs::Header h;
  // Cannot wrap: parseHomebrew refused an offset beyond the file's size.
  const uint64_t size = bytes.size() - offset;
  if (size < sizeof h) return error = "the RomFS is past the end of the file", false;
  std::memcpy(&h, bytes.data() + offset, sizeof h);
  const uint32_t end = romfs::Image::tablesEnd(h, size);
  if (end == 0) return error = "the RomFS header is malformed", false;
  romfs::Image image;
  image.load(bytes.data() + offset, size);
  romfs::Dir root;
  // One allowance for the whole tree, taken from the image's own directory and file counts.
  uint32_t budget = image.dirSteps() + image.fileSteps();
  std::printf("romfs:\n");
  if (!image.dir(0, root) || !listFiles(image, root, "romfs:/", budget))
    return error = "the RomFS's records are broken (a link past them, or a cycle)", false;
  return true;
}

}  // namespace

// `error` doubles as the status: whatever leaves it non-empty ends in kUsage, even after part of
// the listing was printed.
int printHomebrewInfo(const std::string& path) {
  std::string error;
  std::vector<uint8_t> bytes;
  std::optional<HomebrewFile> file;
  if (readExecutableFile(path, bytes, error)) {
    file = parseHomebrew(bytes.data(), bytes.size(), HomebrewLayout{}, error);
    if (!file) error = path + ": " + error;
  }
  if (file) {
    if (!file->smdh.empty()) {
      // English, the second language entry: the converter writes the same text into all.
      constexpr size_t kEntry = 8 + 0x200;
      // An entry starts at 0x208 and holds 64, 128 and 64 units. At two bytes each, that puts the
      // description 0x80 and the author 0x180 bytes in.
      std::printf("title: %s\ndescription: %s\nauthor: %s\n",
                  smdhText(file->smdh, kEntry, 64).c_str(),
                  smdhText(file->smdh, kEntry + 0x80, 128).c_str(),
                  smdhText(file->smdh, kEntry + 0x180, 64).c_str());
    }
    const homebrew::Header& h = file->header;
    // The data figure includes the BSS, so the file stores only the difference.
    std::printf("code: %u bytes\nrodata: %u bytes\ndata: %u bytes (BSS %u)\n", h.codeSize,
                h.rodataSize, h.dataSize, h.bssSize);
    if (file->romfsOffset != 0 && !listRomfs(bytes, file->romfsOffset, error))
      error = path + ": " + error;
  }
  if (error.empty()) return 0;
  // Pushes out the buffered listing first, so the error follows it when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "quill-run: %s\n", error.c_str());
  return static_cast<int>(kUsage);
}

}  // namespace quill::sim::arm
