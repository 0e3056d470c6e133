// Turns its input into a sequence of requests and frees on one allocator (a pool and its
// address map over a range the input also picks) and checks after every step that the tree
// is a valid red-black tree, the pool's blocks are in order and apart, free space and live
// pieces add up to the range, and every piece lands where first fit puts it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/memory/invariants.h"

using quill::test::addressOf;
using quill::test::firstFit;

namespace {

[[noreturn]] void fail(const char* step, const std::string& what) {
  std::fprintf(stderr, "after %s: %s\n", step, what.c_str());
  std::abort();
}

enum class Step {
  MemAlign,
  AllocPages,
  FreeLive,
  FreeInside,
  FreeAnywhere,
  kMaxValue = FreeAnywhere
};

struct Run {
  AddrRange range;
  MemPool pool;
  rbtree_t map{};
  std::vector<void*> live;

  void handedOut(const char* step, void* p, unsigned long long expected) {
    if (addressOf(p) != expected) fail(step, "the piece is not where first fit puts it");
    if (p) live.push_back(p);
  }

  // Frees `mem` and forgets it when it is a live piece.
  void free(void* mem) {
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i] == mem) {
        live[i] = live.back();
        live.pop_back();
        break;
      }
    addrMapFree(pool, map, mem);
  }

  void check(const char* step) const {
    if (std::string e = quill::test::checkAddrMap(pool, map, range); !e.empty()) fail(step, e);
    if (map.size != live.size()) fail(step, "the map lost or gained a piece");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
  FuzzedDataProvider input(data, length);
  // Small ranges, so that a short input can fill one; the base need not be aligned.
  Run run{{input.ConsumeIntegralInRange<u32>(0x10000000, 0x10010000),
           input.ConsumeIntegralInRange<u32>(1, 0x40000)}};
  const AddrRange range = run.range;

  while (input.remaining_bytes() > 0) {
    const char* step = "";
    switch (input.ConsumeEnum<Step>()) {
      case Step::MemAlign: {
        step = "memAlign";
        const size_t size = input.ConsumeIntegralInRange<size_t>(0, 2 * range.size);
        const size_t alignment = input.ConsumeBool()
                                     ? size_t{1} << input.ConsumeIntegralInRange(0, 31)
                                     : input.ConsumeIntegral<size_t>();
        const int align = addrMapAlignLog2(alignment);
        const unsigned long long expected =
            align < 0 ? 0 : firstFit(run.pool, run.map, range, size, align);
        run.handedOut(step, addrMapMemAlign(run.pool, run.map, range, size, alignment), expected);
        break;
      }
      case Step::AllocPages: {
        step = "alloc of pages";
        const size_t size = input.ConsumeIntegralInRange<size_t>(0, 0x4000);
        const unsigned long long expected = firstFit(run.pool, run.map, range, size, 12);
        run.handedOut(step, addrMapAlloc(run.pool, run.map, range, size, 12), expected);
        break;
      }
      case Step::FreeLive:
        step = "free of a live piece";
        if (!run.live.empty())
          run.free(run.live[input.ConsumeIntegralInRange<size_t>(0, run.live.size() - 1)]);
        break;
      case Step::FreeInside: {
        // Inside a live piece or past it: a live piece's start only by chance.
        step = "free inside a piece";
        if (run.live.empty()) break;
        const size_t i = input.ConsumeIntegralInRange<size_t>(0, run.live.size() - 1);
        const uintptr_t offset = input.ConsumeIntegralInRange<uintptr_t>(1, 0xFFFF);
        run.free(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(run.live[i]) + offset));
        break;
      }
      case Step::FreeAnywhere:
        step = "free of any address";
        run.free(reinterpret_cast<void*>(uintptr_t{input.ConsumeIntegral<u32>()}));
        break;
    }
    run.check(step);
  }

  while (!run.live.empty()) run.free(run.live.back());
  run.check("freeing every piece");
  const MemBlock* whole = run.pool.first;
  if (run.map.comparator &&
      (!whole || whole->next || addressOf(whole->base) != range.base || whole->size != range.size))
    fail("freeing every piece", "the range is not one free block again");
  quill::test::releaseRecords(run.pool, run.map);
  return 0;
}
