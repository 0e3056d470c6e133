/*
 * Turns an executable on disk into an image ready to run, with its first argument and the files
 * its card must hold. The file's first bytes, not its extension, choose between the ELF path and
 * the homebrew path. On failure loadApp returns nothing and leaves the reason in `error`.
 */
#include "sim/arm/app_start.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sim/arm/homebrew_image.h"
#include "sim/loader/app_file.h"

namespace quill::sim::arm {

namespace {

// An unset or empty variable gives the default layout, so an empty result means only a bad value.
std::optional<HomebrewLayout> testLayout(std::string& error) {
  const char* name = std::getenv("QUILL_TEST_HBX_LAYOUT");
  HomebrewLayout layout;
  if (name == nullptr || *name == '\0') return layout;
  if (std::strcmp(name, "gap") == 0) {
    layout.gap = homebrew::kPageSize;
  } else if (std::strcmp(name, "higher") == 0) {
    layout.base += homebrew::kPageSize;
  } else {
    error = std::string("QUILL_TEST_HBX_LAYOUT: \"gap\" or \"higher\", not \"") + name + "\"";
    return std::nullopt;
  }
  return layout;
}

// The ELF the .hbx was made from, when it lies beside it (NAME.elf), names the code in
// reports and the exit sequence where the runner notes the app's exit code.
void takeSymbolsFromElf(const std::string& path, const HomebrewLayout& layout, ElfImage& image) {
  const std::string elf = std::filesystem::path(path).replace_extension(".elf").string();
  std::string ignored;
  const auto beside = readElfImage(elf, ignored);
  if (!beside) return;
  // Moves the address by the shift of the base: with the base one page up, it rises by one page.
  if (beside->exitSequence) image.exitSequence = *beside->exitSequence - kImageBase + layout.base;
  // Only at the default layout do the ELF's addresses match the placed code, so otherwise the
  // image keeps its own path.
  if (layout.base == kImageBase && layout.gap == 0) image.path = elf;
}

}  // namespace

std::optional<StartedApp> loadApp(const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readExecutableFile(path, bytes, error)) return std::nullopt;
  StartedApp app;
  const bool namedHbx = std::filesystem::path(path).extension() == ".hbx";
  // Stops here so that a damaged .hbx is not parsed as an ELF.
  if (namedHbx && !looksLikeHomebrew(bytes.data(), bytes.size())) {
    error = path + ": not a .hbx file (it does not begin with the format's magic number)";
    return std::nullopt;
  }
  if (!looksLikeHomebrew(bytes.data(), bytes.size())) {
    auto image = parseElfImage(bytes.data(), bytes.size(), path, error);
    if (!image) return std::nullopt;
    image->path = path;
    app.image = std::move(*image);
    app.firstArgument = std::filesystem::absolute(path).lexically_normal().string();
    RunOptions placed;
    placeAttachedRomfs(path, placed);
    app.cardFiles = std::move(placed.cardFiles);
    return app;
  }
  const auto layout = testLayout(error);
  if (!layout) return std::nullopt;
  auto file = parseHomebrew(bytes.data(), bytes.size(), *layout, error);
  if (!file) {
    error = path + ": " + error;
    return std::nullopt;
  }
  app.image = std::move(file->image);
  // Must precede takeSymbolsFromElf, which may replace this path with the ELF's.
  app.image.path = path;
  takeSymbolsFromElf(path, *layout, app.image);
  app.firstArgument = cardPathOf(path);
  // The bytes are moved out last, since parsing reads them.
  app.cardFiles.push_back({app.firstArgument, std::move(bytes)});
  return app;
}

}  // namespace quill::sim::arm
