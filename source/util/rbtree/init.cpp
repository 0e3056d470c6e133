/*
 * Sets up an empty tree, leaving any nodes previously linked untouched.
 */
#include "util/rbtree/node.h"

void rbtree_init(rbtree_t* tree, rbtree_node_comparator_t comparator) {
  tree->root = nullptr;
  tree->comparator = comparator;
  tree->size = 0;
}
