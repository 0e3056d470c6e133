// quill-hbx: turns a console executable into a .hbx a homebrew loader starts, with the
// metadata it shows and the app's read-only files, and builds RomFS images by themselves.
//
//   quill-hbx APP.elf OUT.hbx [--title T] [--description D] [--author A] [--icon PNG]
//                                [--romfs DIR]
//   quill-hbx --romfs-image DIR OUT
//
// Without --romfs the RomFS is the one the build attached to APP.elf (section .quill.romfs),
// if any. The executable must keep its relocations (-Wl,--emit-relocs, as quillrt_add_app
// links it).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/hbx/elf_input.h"
#include "tools/hbx/romfs_builder.h"
#include "tools/hbx/smdh.h"
#include "tools/hbx/homebrew_writer.h"

namespace {

using namespace quill::tool;

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s APP.elf OUT.hbx [--title T] [--description D] [--author A] "
               "[--icon PNG] [--romfs DIR]\n"
               "       %s --romfs-image DIR OUT\n",
               program, program);
  return 1;
}

int failed(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program, why.c_str());
  return 1;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argv[0];
  std::string error;
  if (argc == 4 && std::strcmp(argv[1], "--romfs-image") == 0) {
    const auto image = buildRomfs(argv[2], error);
    if (!image) return failed(program, error);
    return writeFile(argv[3], *image) ? 0
                                      : failed(program, std::string(argv[3]) + ": cannot write");
  }
  if (argc < 3 || argv[1][0] == '-' || argv[2][0] == '-') return usage(program);
  const std::string elfPath = argv[1], outPath = argv[2];
  AppInfo info;
  info.title = std::filesystem::path(outPath).stem().string();
  std::string romfsDir;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage(program);
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--title")
      info.title = value;
    else if (option == "--description")
      info.description = value;
    else if (option == "--author")
      info.author = value;
    else if (option == "--icon")
      info.iconPng = value;
    else if (option == "--romfs")
      romfsDir = value;
    else
      return usage(program);
  }
  std::ifstream in(elfPath, std::ios::binary);
  if (!in) return failed(program, elfPath + ": cannot read the file");
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  auto input = readElfInput(file, error);
  if (!input) return failed(program, elfPath + ": " + error);
  std::vector<uint8_t> romfs = std::move(input->romfs);
  if (!romfsDir.empty()) {
    auto built = buildRomfs(romfsDir, error);
    if (!built) return failed(program, error);
    romfs = std::move(*built);
  }
  const auto smdh = makeSmdh(info, error);
  if (!smdh) return failed(program, error);
  if (!writeFile(outPath, writeHomebrew(*input, *smdh, romfs)))
    return failed(program, outPath + ": cannot write");
  return 0;
}
