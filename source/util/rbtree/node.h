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

QUILL_EXTERN_C_BEGIN

/* One rotation at `node`: a left rotation (left != 0) lifts its child[1], a right one its
 * child[0]. Colours stay. */
void rbtree_rotate(rbtree_t* tree, rbtree_node_t* node, int left);

QUILL_EXTERN_C_END
