// quill-run's memory at start: an app that checks its start-up and returns stays under
// 40 MiB of resident memory, the recompiler's unused disassembler (LLVM, 45 MiB of it) not
// loaded (sim/arm/no_disassembler.c).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(StartupMemory, AnAppThatReturnsAtOnceStaysUnder40MiB) {
  if (!std::filesystem::exists(MACHINE_ELF)) {
    if (std::getenv("QUILL_REQUIRE_ARM")) FAIL() << MACHINE_ELF " is missing";
    GTEST_SKIP() << "the arm build is absent (" MACHINE_ELF ")";
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(QUILL_RUN, QUILL_RUN, MACHINE_ELF, "--", "startup", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(usage.ru_maxrss, 40 * 1024) << "KiB resident";
}

}  // namespace
