// The address tree: the behaviour its users rely on (unique insert, leftmost-equal find,
// removal returning the successor) on small hand-built trees, and the red-black properties
// checked after every step of a long random sequence.
#include <3ds/util/rbtree.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tests/memory/invariants.h"

namespace {

using quill::test::checkTree;

struct Item {
  rbtree_node_t node;
  int key;
  bool inTree = false;
};

Item* itemOf(rbtree_node_t* node) {
  return reinterpret_cast<Item*>(node);
}

int compareKeys(const rbtree_node_t* lhs, const rbtree_node_t* rhs) {
  const int l = reinterpret_cast<const Item*>(lhs)->key;
  const int r = reinterpret_cast<const Item*>(rhs)->key;
  return l < r ? -1 : l > r ? 1 : 0;
}

// Items 0 .. count-1 with key = 10 * index, inserted in a scrambled order.
struct SmallTree {
  rbtree_t tree;
  std::vector<Item> items;

  explicit SmallTree(int count) : items(count) {
    rbtree_init(&tree, compareKeys);
    for (int i = 0; i < count; ++i) items[i].key = 10 * i;
    for (int i = 0; i < count; ++i) {
      Item& item = items[(i * 7) % count];  // 7 is prime to the counts used here
      EXPECT_EQ(rbtree_insert(&tree, &item.node), &item.node);
    }
  }

  rbtree_node_t* find(int key) const {
    Item probe{};
    probe.key = key;
    return rbtree_find(&tree, &probe.node);
  }
};

TEST(RbTree, InsertOfPresentKeyReturnsThePresentNodeAndChangesNothing) {
  SmallTree t(12);
  Item twin{};
  twin.key = 50;
  EXPECT_EQ(rbtree_insert(&t.tree, &twin.node), &t.items[5].node);
  EXPECT_EQ(t.tree.size, 12u);
  EXPECT_EQ(t.find(50), &t.items[5].node);
  EXPECT_EQ(checkTree(t.tree), "");
}

TEST(RbTree, FindReturnsTheMatchOrNull) {
  SmallTree empty(0);
  EXPECT_EQ(empty.find(0), nullptr);
  SmallTree t(12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.find(10 * i), &t.items[i].node) << i;
  for (int key : {-1, 5, 115, 1000}) EXPECT_EQ(t.find(key), nullptr) << key;
}

// With a coarser ordering several nodes compare equal; find must give the first of them.
TEST(RbTree, FindYieldsTheLeftmostOfEqualNodes) {
  SmallTree t(30);
  t.tree.comparator = [](const rbtree_node_t* lhs, const rbtree_node_t* rhs) {
    const int l = reinterpret_cast<const Item*>(lhs)->key / 100;
    const int r = reinterpret_cast<const Item*>(rhs)->key / 100;
    return l < r ? -1 : l > r ? 1 : 0;
  };
  for (int decade : {0, 1, 2}) EXPECT_EQ(t.find(100 * decade + 42), &t.items[10 * decade].node);
}

TEST(RbTree, RemoveReturnsTheNextLargerNodeOrNullForTheLargest) {
  constexpr int kCount = 20;
  for (int removed = 0; removed < kCount; ++removed) {
    SmallTree t(kCount);
    rbtree_node_t* expected = removed + 1 < kCount ? &t.items[removed + 1].node : nullptr;
    EXPECT_EQ(rbtree_remove(&t.tree, &t.items[removed].node, nullptr), expected) << removed;
    EXPECT_EQ(t.tree.size, size_t{kCount - 1});
    EXPECT_EQ(t.find(10 * removed), nullptr);
    EXPECT_EQ(checkTree(t.tree), "") << removed;
  }
}

TEST(RbTree, DestructorRunsOnceOnTheRemovedNodeAfterItLeftTheTree) {
  static SmallTree* tree;
  static std::vector<rbtree_node_t*> destroyed;
  SmallTree t(9);
  tree = &t;
  destroyed.clear();
  rbtree_remove(&t.tree, &t.items[4].node, [](rbtree_node_t* node) {
    destroyed.push_back(node);
    EXPECT_EQ(tree->find(itemOf(node)->key), nullptr);
  });
  EXPECT_EQ(destroyed, std::vector<rbtree_node_t*>{&t.items[4].node});
}

TEST(RbTree, NodeNextVisitsEveryNodeInOrder) {
  SmallTree t(25);
  rbtree_node_t* n = t.find(0);
  for (int i = 0; i < 25; ++i, n = rbtree_node_next(n)) ASSERT_EQ(n, &t.items[i].node) << i;
  EXPECT_EQ(n, nullptr);
}

// Ascending keys are the worst case for an unbalanced tree; here the height must stay within
// the red-black bound of 2 log2(n + 1).
TEST(RbTree, AscendingInsertsKeepTheHeightLogarithmic) {
  constexpr int kCount = 4095;
  std::vector<Item> items(kCount);
  rbtree_t tree;
  rbtree_init(&tree, compareKeys);
  for (int i = 0; i < kCount; ++i) {
    items[i].key = i;
    rbtree_insert(&tree, &items[i].node);
  }
  ASSERT_EQ(checkTree(tree), "");
  int height = 0;
  for (Item& item : items) {
    int depth = 1;
    for (rbtree_node_t* p = get_parent(&item.node); p; p = get_parent(p)) ++depth;
    height = std::max(height, depth);
  }
  EXPECT_LE(height, 2 * std::log2(kCount + 1));
}

// Inserts, removals and finds in random order against std::set, with every property checked
// after every step. Phases alternate between a small key space (tiny trees, many duplicate
// inserts) and a larger one (deep trees).
TEST(RbTree, RandomOperationsKeepEveryProperty) {
  constexpr int kKeys = 1024;
  constexpr int kOperations = 100000;
  std::mt19937 rng(20240601);
  std::vector<Item> items(kKeys);
  for (int k = 0; k < kKeys; ++k) items[k].key = k;
  std::set<int> model;
  rbtree_t tree;
  rbtree_init(&tree, compareKeys);

  for (int op = 0; op < kOperations; ++op) {
    const int keySpace = (op / 10000) % 2 ? kKeys : 24;
    Item& item = items[rng() % keySpace];
    const unsigned kind = rng() % 100;
    if (kind < 45) {
      // A present key is offered again by a twin node, which must be turned away.
      Item twin{};
      twin.key = item.key;
      Item& offered = item.inTree ? twin : item;
      ASSERT_EQ(rbtree_insert(&tree, &offered.node), &item.node) << "op " << op;
      item.inTree = true;
      model.insert(item.key);
    } else if (kind < 85) {
      if (!item.inTree) continue;
      auto after = model.upper_bound(item.key);
      rbtree_node_t* expected = after == model.end() ? nullptr : &items[*after].node;
      ASSERT_EQ(rbtree_remove(&tree, &item.node, nullptr), expected) << "op " << op;
      item.inTree = false;
      model.erase(item.key);
    } else {
      Item probe{};
      probe.key = item.key;
      ASSERT_EQ(rbtree_find(&tree, &probe.node), item.inTree ? &item.node : nullptr);
    }
    ASSERT_EQ(tree.size, model.size());
    ASSERT_EQ(checkTree(tree), "") << "after op " << op;
  }
}

}  // namespace
