// Taking one entry out of the interrupt relay queue, on a plain buffer: the header word's
// fields, the wrap of the ring, and the retry when the service writes between the exclusive
// load and store.
#include <gtest/gtest.h>

#include <cstring>

#include "source/services/gsp_relay_queue.h"

namespace {

struct Header {
  u8 cur, count, err, unused;
  bool operator==(const Header&) const = default;
};

struct Queue {
  alignas(4) u8 bytes[0x40] = {};

  Header header() const {
    Header h;
    std::memcpy(&h, bytes, 4);
    return h;
  }
  void setHeader(Header h) { std::memcpy(bytes, &h, 4); }
  u8& entry(unsigned i) { return bytes[0xC + i]; }
};

void PrintTo(const Header& h, std::ostream* os) {
  *os << "{cur " << +h.cur << ", count " << +h.count << ", err " << +h.err << ", unused "
      << +h.unused << "}";
}

TEST(RelayQueuePop, TakesTheOldestEntry) {
  struct Case {
    const char* name;
    Header before;
    unsigned slot;  // where the oldest entry is put
    u8 value;
    int popped;
    Header after;
  };
  static const Case cases[] = {
      {"empty ring: nothing taken, header word untouched, err included",
       {5, 0, 1, 0x77},
       5,
       2,
       -1,
       {5, 0, 1, 0x77}},
      {"oldest entry; err cleared, unused kept", {0, 2, 1, 0x77}, 0, 2, 2, {1, 1, 0, 0x77}},
      {"entry 51 wraps cur to 0", {51, 3, 0, 0x12}, 51, 3, 3, {0, 2, 0, 0x12}},
      {"an entry past the events is taken like any", {7, 1, 0, 0}, 7, 9, 9, {8, 0, 0, 0}},
      {"a full ring", {10, 52, 1, 0}, 10, 6, 6, {11, 51, 0, 0}},
      {"a cur past the ring is read within it", {60, 1, 0, 0}, 8, 4, 4, {9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queue q;
    q.setHeader(c.before);
    q.entry(c.slot) = c.value;
    EXPECT_EQ(gsp::popInterrupt(q.bytes), c.popped);
    EXPECT_EQ(q.header(), c.after);
  }
}

TEST(RelayQueuePop, DrainsInRingOrderAcrossTheWrap) {
  Queue q;
  q.setHeader({50, 4, 0, 0});
  q.entry(50) = 0;
  q.entry(51) = 1;
  q.entry(0) = 2;
  q.entry(1) = 3;
  for (int expected : {0, 1, 2, 3, -1}) EXPECT_EQ(gsp::popInterrupt(q.bytes), expected);
  EXPECT_EQ(q.header(), (Header{2, 0, 0, 0}));
}

// The service pushes between the pop's exclusive load and its store: the store must fail,
// and the pop must start over from the new header instead of writing back a stale count.
Queue* gRaced;
int gLoads;

struct ServicePushesAfterFirstLoad : gsp::ExclusiveAccess {
  static s32 load(s32* word) {
    const s32 value = gsp::ExclusiveAccess::load(word);
    if (++gLoads == 1) {
      Header h = gRaced->header();
      gRaced->entry((h.cur + h.count) % 52) = 3;
      h.count++;
      h.err = 1;
      __atomic_store(reinterpret_cast<u32*>(gRaced->bytes), reinterpret_cast<u32*>(&h),
                     __ATOMIC_SEQ_CST);
    }
    return value;
  }
};

TEST(RelayQueuePop, RetriesWhenTheServiceWritesBetweenLoadAndStore) {
  Queue q;
  q.setHeader({51, 1, 0, 0});
  q.entry(51) = 2;
  gRaced = &q;
  gLoads = 0;
  EXPECT_EQ(gsp::popInterrupt<ServicePushesAfterFirstLoad>(q.bytes), 2);
  EXPECT_EQ(gLoads, 2);
  EXPECT_EQ(q.header(), (Header{0, 1, 0, 0})) << "the pushed entry must stay pending";
  EXPECT_EQ(gsp::popInterrupt(q.bytes), 3);
}

}  // namespace
