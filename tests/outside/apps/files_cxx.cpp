// Files on the SD card from C++: std::fstream writes a settings file, reads it back, appends,
// seeks and writes in place, and keeps a binary record; a directory is listed, renamed in and
// removed from. A second run on the same card finds what the first one left.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "file_report.h"

namespace {

struct Record {
  int runs;
  char name[12];
};

void check(bool ok, const char* what) {
  if (!ok) say("FAILED: %s (%s)", what, errnoName(errno));
}

void list(const char* path) {
  say("listing %s:", path);
  DIR* dir = opendir(path);
  check(dir != nullptr, "opendir");
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string whole = std::string(path) + "/" + entry->d_name;
    struct stat st;
    check(stat(whole.c_str(), &st) == 0, "stat");
    if (S_ISDIR(st.st_mode)) {
      say("  %s/", entry->d_name);
    } else {
      say("  %s (%ld bytes)", entry->d_name, static_cast<long>(st.st_size));
    }
  }
  closedir(dir);
}

}  // namespace

int main() {
  // What an earlier run left.
  int runs = 0;
  {
    std::ifstream earlier("sdmc:/quill-cxx/settings.ini");
    std::string line;
    if (earlier && std::getline(earlier, line) && line.rfind("runs=", 0) == 0) {
      runs = std::stoi(line.substr(5));
      say("an earlier run left runs=%d", runs);
    } else {
      say("no settings yet");
    }
  }
  mkdir("sdmc:/quill-cxx", 0777);

  // Write, append, read back.
  {
    std::ofstream out("sdmc:/quill-cxx/settings.ini");
    out << "runs=" << runs + 1 << "\nname=quill\n";
    check(out.good(), "ofstream");
  }
  {
    std::ofstream out("sdmc:/quill-cxx/settings.ini", std::ios::app);
    out << "volume=7\n";
  }
  {
    std::fstream io("sdmc:/quill-cxx/settings.ini", std::ios::in | std::ios::out);
    check(io.is_open(), "fstream");
    io.seekg(0, std::ios::end);
    const auto size = static_cast<long>(io.tellg());
    say("settings.ini is %ld bytes", size);
    io.seekp(size - 9);
    io << "volume=9";
    io.seekg(0);
    std::string line;
    while (std::getline(io, line)) say("read: %s", line.c_str());
  }
  const std::string settings = "runs=" + std::to_string(runs + 1) + "\nname=quill\n";
  check(truncate("sdmc:/quill-cxx/settings.ini", static_cast<off_t>(settings.size())) == 0,
        "truncate");

  // A binary record, written and read back whole.
  {
    const Record saved = {runs + 1, "quill"};
    std::ofstream out("sdmc:/quill-cxx/record.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&saved), sizeof saved);
  }
  {
    Record loaded = {};
    std::ifstream in("sdmc:/quill-cxx/record.bin", std::ios::binary);
    in.read(reinterpret_cast<char*>(&loaded), sizeof loaded);
    say("record: runs=%d name=%s (%ld bytes read)", loaded.runs, loaded.name,
        static_cast<long>(in.gcount()));
  }

  // A directory, listed, renamed in and removed from.
  std::remove("sdmc:/quill-cxx/list/second.txt");
  std::remove("sdmc:/quill-cxx/list/sub/inner.txt");
  std::remove("sdmc:/quill-cxx/list/sub");
  std::remove("sdmc:/quill-cxx/list");
  check(mkdir("sdmc:/quill-cxx/list", 0777) == 0, "mkdir");
  check(mkdir("sdmc:/quill-cxx/list/sub", 0777) == 0, "mkdir sub");
  for (const char* name : {"one.txt", "two.txt", "sub/inner.txt"})
    std::ofstream(std::string("sdmc:/quill-cxx/list/") + name) << name << "\n";
  list("sdmc:/quill-cxx/list");
  check(std::rename("sdmc:/quill-cxx/list/two.txt", "sdmc:/quill-cxx/list/second.txt") == 0,
        "rename");
  check(std::remove("sdmc:/quill-cxx/list/one.txt") == 0, "remove");
  list("sdmc:/quill-cxx/list");
  return 0;
}
