// The app's read-only files from C++: std::ifstream over romfs:/ paths, lines and whole files,
// a file's size from seeking to its end, and a directory walked with opendir.
#include <dirent.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <3ds.h>

#include "file_report.h"

namespace {

std::string whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(cannot open)";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main() {
  gfxInitDefault();
  say("romfsInit: 0x%08lx", static_cast<unsigned long>(romfsInit()));

  std::vector<std::string> names;
  if (DIR* dir = opendir("romfs:/levels")) {
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::string joined;
  for (const std::string& n : names) joined += "<" + n + ">";
  say("romfs:/levels holds %s", joined.c_str());

  std::ifstream one("romfs:/levels/one.txt");
  std::string line;
  std::getline(one, line);
  say("first line of one.txt: \"%s\"", line.c_str());

  const std::string data = whole("romfs:/levels/data.bin");
  size_t inPlace = 0;
  for (size_t i = 0; i < data.size(); ++i)
    inPlace += static_cast<unsigned char>(data[i]) == (i & 0xFF);
  say("data.bin: %lu bytes, %lu in place", static_cast<unsigned long>(data.size()),
      static_cast<unsigned long>(inPlace));

  std::ifstream sized("romfs:/levels/deep/two.txt", std::ios::ate);
  say("two.txt is %ld bytes", static_cast<long>(sized.tellg()));
  say("café.txt: \"%s\"", whole("romfs:/café.txt").c_str());
  say("missing: %s", std::ifstream("romfs:/nothing/here").is_open() ? "opened" : "not opened");
  std::ofstream out("romfs:/written.txt");
  say("ofstream: %s", out.is_open() ? "opened" : "refused");
  // An exception unwinds through the index in the read-only data to code in another segment:
  // the words a .hbx must relocate relative to where the segments went.
  try {
    if (!out.is_open()) throw std::runtime_error("the RomFS is read-only");
  } catch (const std::exception& e) {
    say("caught: %s", e.what());
  }
  romfsExit();
  gfxExit();
  return 0;
}
