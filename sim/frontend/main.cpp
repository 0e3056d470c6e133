// The host app's real main: the command-line front end that runs the app linked into this
// executable as a simulated process.
//
// The app defines main too, in whatever form it likes. Host apps are linked with --wrap=main
// (sim/CMakeLists.txt), so the one reference to main the linker resolves, in the C library's
// start code, reaches __wrap_main here, and __real_main names the app's main. No header has to
// rename anything, and since main is never name-mangled in C++, the same holds for C and C++
// apps and for every form of main.
#include <filesystem>

#include "sim/frontend/front_end.h"
#include "sim/loader/app_file.h"

extern "C" int __real_main(int argc, char** argv, char** envp);

// The runtime's call into the app, made on the simulated main thread once start-up is done.
// Every form of main is called with three arguments, as the C library's start code calls it:
// on this ABI arguments travel in registers and the caller owns them, so a main that takes
// fewer simply never reads the rest. The simulated process has no environment of its own: its
// list is empty, and lives on the simulated thread's stack (process memory) in a frame that
// outlasts main.
extern "C" int __quillrt_app_main(int argc, char** argv) {
  char* environment[] = {nullptr};
  return __real_main(argc, argv, environment);
}

// The app's own path, as a loader names the executable it started: the host executable is the
// app, found wherever the shell found it.
extern "C" int __wrap_main(int argc, char** argv) {
  return quill::sim::guardedMain(argc > 0 ? argv[0] : "app", [&] {
    const std::string appPath = std::filesystem::read_symlink("/proc/self/exe").string();
    // The RomFS the build attached to this executable goes on the card, for romfsInit.
    quill::sim::RunOptions placed;
    quill::sim::placeAttachedRomfs(appPath, placed);
    return quill::sim::frontEndMain(argc, argv, 1, appPath, [&](const quill::sim::RunOptions& o) {
      quill::sim::RunOptions withFiles = o;
      withFiles.cardFiles = placed.cardFiles;
      return quill::sim::runProcess(withFiles);
    });
  });
}
