// The walks of the card's folder (card_tree.h) on trees far deeper than a stack frame or a
// descriptor per level allows, and the temporary card's removal at the run's end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "sim/services/card_tree.h"
#include "sim/services/sd_card.h"
#include "tests/sdmc/sdmc_test_support.h"

namespace {

namespace fs = std::filesystem;
using quill::sim::HostFd;

constexpr int kDepth = 3000;

// A chain of directories "d" `depth` deep beneath `top`, with a file of `depth` - i bytes in
// the directory at each level i that is a multiple of 500; the sum of the files' sizes.
uint64_t makeChain(int top, int depth) {
  HostFd dir(::openat(top, ".", O_RDONLY | O_DIRECTORY));
  uint64_t bytes = 0;
  for (int i = 0; i < depth; ++i) {
    if (i % 500 == 0) {
      HostFd file(::openat(dir.get(), "f", O_WRONLY | O_CREAT, 0666));
      EXPECT_EQ(::ftruncate(file.get(), depth - i), 0);
      bytes += static_cast<uint64_t>(depth - i);
    }
    EXPECT_EQ(::mkdirat(dir.get(), "d", 0777), 0);
    dir = HostFd(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY));
    EXPECT_TRUE(dir.valid()) << "level " << i;
  }
  return bytes;
}

// Runs `body` on a thread whose stack is 64 KiB, far too small for a frame per level, with
// no more than 16 descriptors free for it.
void onSmallStackWithFewDescriptors(const std::function<void()>& body) {
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const int highest = ::fcntl(0, F_DUPFD, 0);  // the lowest free descriptor
  ::close(highest);
  struct rlimit few = before;
  few.rlim_cur = static_cast<rlim_t>(highest + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 << 10);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ::setrlimit(RLIMIT_NOFILE, &before);
}

TEST(CardTree, ADeepChainIsCountedAndRemoved) {
  sdmctest::ScratchCard card;
  HostFd top(::open(card.path().c_str(), O_RDONLY | O_DIRECTORY));
  const uint64_t bytes = makeChain(top.get(), kDepth);
  uint64_t counted = 0;
  int removed = -1;
  onSmallStackWithFewDescriptors([&] {
    counted = quill::sim::bytesInTree(top.get());
    removed = quill::sim::removeTree(top.get());
  });
  EXPECT_EQ(counted, bytes);
  EXPECT_EQ(removed, 0);
  EXPECT_TRUE(fs::is_empty(card.path()));
}

// Links are removed as the entries they are; what they lead to stays, and counts nothing.
TEST(CardTree, LinksAreNeitherFollowedNorCounted) {
  sdmctest::ScratchCard card;
  const fs::path outside = card.path().parent_path() / "outside";
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "inner" / "kept.bin") << std::string(100, 'k');
  fs::create_directories(card.path() / "a" / "b");
  card.write("a/b/seven.bin", "1234567");
  fs::create_directory_symlink(outside, card.path() / "a" / "out");
  fs::create_symlink(outside / "inner" / "kept.bin", card.path() / "a" / "b" / "file-link");
  HostFd top(::open(card.path().c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_EQ(quill::sim::bytesInTree(top.get()), 7u);
  EXPECT_EQ(quill::sim::removeTree(top.get()), 0);
  EXPECT_TRUE(fs::is_empty(card.path()));
  EXPECT_EQ(fs::file_size(outside / "inner" / "kept.bin"), 100u);
}

// The files a removal took are each told, with their sizes, once.
TEST(CardTree, ARemovalTellsOfEachFile) {
  sdmctest::ScratchCard card;
  fs::create_directories(card.path() / "x" / "y");
  card.write("x/one", "1");
  card.write("x/y/three", "333");
  card.write("top", "55555");
  HostFd top(::open(card.path().c_str(), O_RDONLY | O_DIRECTORY));
  std::vector<off_t> sizes;
  auto tell = [](void* context, const struct stat& st) {
    static_cast<std::vector<off_t>*>(context)->push_back(st.st_size);
  };
  EXPECT_EQ(quill::sim::removeTree(top.get(), {tell, &sizes}), 0);
  EXPECT_THAT(sizes, ::testing::UnorderedElementsAre(1, 3, 5));
}

// A temporary card that cannot be removed says so, with its folder's name.
TEST(CardTree, ATemporaryCardLeftBehindIsReported) {
  auto sdCard = std::make_unique<quill::sim::SdCard>("", 1 << 20);
  const std::string folder = sdCard->folder();
  HostFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
  makeChain(top.get(), 3);
  top = HostFd();
  // Not a descriptor to spare: the removal cannot even start its walk.
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const int lowest = ::fcntl(0, F_DUPFD, 0);
  ::close(lowest);
  struct rlimit none = before;
  none.rlim_cur = static_cast<rlim_t>(lowest);
  testing::internal::CaptureStderr();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  sdCard.reset();
  ::setrlimit(RLIMIT_NOFILE, &before);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(said,
              ::testing::HasSubstr("the card's temporary folder " + folder + " was not removed"));
  EXPECT_TRUE(fs::exists(folder));
  fs::remove_all(folder);
}

}  // namespace
