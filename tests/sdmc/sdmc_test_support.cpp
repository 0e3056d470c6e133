/*
 * Builds a throwaway host folder to act as the card, lets tests fill and inspect it directly, and
 * opens the card's archive for the app.
 */
#include "tests/sdmc/sdmc_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sdmctest {

ScratchCard::ScratchCard() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quill-card-test-XXXXXX");
  base_ = mkdtemp(pattern.data());
  path_ = base_ / "card";
  std::filesystem::create_directory(path_);
}

ScratchCard::~ScratchCard() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(base_, ignored);
}

void ScratchCard::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string ScratchCard::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream bytes;
  // An empty or missing file both give "".
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ScratchCard::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    std::string name = std::filesystem::relative(entry.path(), path_).string();
    // is_directory() follows links, so a link to a directory needs excluding.
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

FS_Archive openCard() {
  FS_Archive archive = 0;
  FSUSER_OpenArchive(&archive, ARCHIVE_SDMC, fsMakePath(PATH_EMPTY, ""));
  return archive;
}

}  // namespace sdmctest
