/* The tree's node word and the properties every operation keeps.
 *
 * parent_color:
 *
 *   bits            meaning
 *   0               colour: 0 red, 1 black
 *   1 and above     address of the parent node; 0 for the root
 *
 * Nodes therefore sit at even addresses. A missing (null) node counts as black.
 *
 * Red-black properties, kept by rbtree_insert and rbtree_remove:
 *   1. The root is black.
 *   2. A red node has no red child.
 *   3. Every path from a node down to a null child passes the same number of black nodes.
 * Together they keep the longest path from the root at most twice the shortest, so the
 * height stays within 2 log2(n + 1). */
#pragma once

#include <3ds/util/rbtree.h>

typedef enum { RED = 0, BLACK = 1 } rbtree_color_t;

static constexpr uintptr_t kColorBit = 1;

static inline rbtree_node_t* get_parent(const rbtree_node_t* node) {
  return reinterpret_cast<rbtree_node_t*>(node->parent_color & ~kColorBit);
}

static inline rbtree_color_t get_color(const rbtree_node_t* node) {
  if (!node) return BLACK;
  return static_cast<rbtree_color_t>(node->parent_color & kColorBit);
}

static inline void set_parent(rbtree_node_t* node, rbtree_node_t* parent) {
  node->parent_color = reinterpret_cast<uintptr_t>(parent) | (node->parent_color & kColorBit);
}

static inline void set_black(rbtree_node_t* node) {
  node->parent_color |= kColorBit;
}

static inline void set_red(rbtree_node_t* node) {
  node->parent_color &= ~kColorBit;
}

static inline void set_color(rbtree_node_t* node, rbtree_color_t color) {
  node->parent_color = (node->parent_color & ~kColorBit) | color;
}

static inline bool is_red(const rbtree_node_t* node) {
  return get_color(node) == RED;
}

static inline bool is_black(const rbtree_node_t* node) {
  return get_color(node) == BLACK;
}

static inline rbtree_node_t* leftmost(rbtree_node_t* node) {
  while (node->child[0]) node = node->child[0];
  return node;
}

/* Puts `replacement` (possibly null) where `node` hangs: under node's parent, or as root.
 * Only the parent's link changes. */
static inline void replace_child(rbtree_t* tree, const rbtree_node_t* node,
                                 rbtree_node_t* replacement) {
  rbtree_node_t* parent = get_parent(node);
  if (!parent)
    tree->root = replacement;
  else
    parent->child[parent->child[1] == node] = replacement;
}

/* Augmented trees. A caller may keep, in each of its records, a value that sums up the node's
 * subtree (the memory pool keeps the largest free block below each node). The tree cannot see
 * that value, so the operations below take an update function, which recomputes one node's
 * value from the node itself and its children's values and says whether it changed; the tree
 * calls it wherever a subtree changed shape, children before parents. A null update makes
 * them the plain operations. */
typedef bool (*rbtree_node_update_t)(rbtree_node_t* node);

/* Recomputes the values from `node` up towards the root after `node`'s own value changed,
 * stopping at the first node whose value stays the same: none above it can change then. */
static inline void rbtree_propagate(rbtree_node_t* node, rbtree_node_update_t update) {
  while (node && update(node)) node = get_parent(node);
}

QUILL_EXTERN_C_BEGIN

/* One rotation at `node`: a left rotation (left != 0) lifts its child[1], a right one its
 * child[0]. Colours stay. */
void rbtree_rotate(rbtree_t* tree, rbtree_node_t* node, int left);
/* The same, then `update` (when not null) on the two nodes whose subtrees changed. */
void rbtree_rotate_augmented(rbtree_t* tree, rbtree_node_t* node, int left,
                             rbtree_node_update_t update);

/* Hangs `node` as `parent`'s child[side] (as the root when `parent` is null; that link must
 * be empty), then rebalances. For callers that know where a node goes without comparing,
 * such as next to a given neighbour; `update` may be null. */
void rbtree_insert_at(rbtree_t* tree, rbtree_node_t* node, rbtree_node_t* parent, int side,
                      rbtree_node_update_t update);

/* Takes `node` out of the tree and rebalances, as rbtree_remove does, but calls no destructor
 * and looks for no successor unless it needs one; `update` may be null. */
void rbtree_unlink(rbtree_t* tree, rbtree_node_t* node, rbtree_node_update_t update);

QUILL_EXTERN_C_END
