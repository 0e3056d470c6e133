/*
 * Lays out the service list and then the argument list in one bounded buffer, and stores their
 * addresses with the run's settings in the parameter block. A list that does not fit stops the
 * writing at once, leaving the page and the LoaderPage partly filled, so they are usable only
 * after true.
 */
#include "sim/loader/param_block.h"

#include <algorithm>
#include <cstring>

namespace quill::sim {

namespace {

class Writer {
 public:
  Writer(uint8_t* base, uint32_t size) : base_(base), size_(size) {}
  bool put(const void* data, size_t n) {
    // Comparing with the room left cannot wrap while used_ stays within size_.
    if (n > size_ - used_) return false;
    std::memcpy(base_ + used_, data, n);
    used_ += static_cast<uint32_t>(n);
    return true;
  }
  bool word(uint32_t v) { return put(&v, 4); }
  void align4() { used_ = (used_ + 3) & ~3u; }
  uint32_t offset() const { return used_; }

 private:
  uint8_t* base_;
  uint32_t size_;
  uint32_t used_ = 0;
};

}  // namespace

bool writeLoaderPage(uint8_t* base, uint32_t guestBase, uint32_t size,
                     const std::vector<std::pair<std::string, uint32_t>>& services,
                     const std::vector<std::string>& args, LoaderPage& out) {
  Writer w(base, size);
  out.serviceList = guestBase + w.offset();
  if (!w.word(static_cast<uint32_t>(services.size()))) return false;
  for (const auto& [name, handle] : services) {
    // Names are cut at 8 bytes and zero-padded; one of exactly 8 has no terminator.
    char padded[8] = {};
    std::copy_n(name.data(), std::min<size_t>(name.size(), 8), padded);
    if (!w.put(padded, 8) || !w.word(handle)) return false;
  }
  w.align4();
  // Two services take 4 + 2 * 12 = 28 bytes, so the argument list starts at guestBase + 28.
  out.argList = guestBase + w.offset();
  if (!w.word(static_cast<uint32_t>(args.size()))) return false;
  for (const std::string& a : args) {
    // The extra byte is the NUL that separates one argument from the next.
    if (!w.put(a.c_str(), a.size() + 1)) return false;
  }
  return true;
}

void fillParamBlock(uint32_t* block, const RunOptions& options, const LoaderPage& page) {
  // Words 0 and 1 are left as they are.
  block[2] = page.serviceList;
  block[3] = options.appId;
  block[4] = options.heapSize;
  block[5] = options.linearHeapSize;
  block[6] = page.argList;
  block[7] = options.runFlags;
}

}  // namespace quill::sim
