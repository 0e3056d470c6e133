#include "util/rbtree/node.h"

// The walk goes on to the left after a match, so it yields the leftmost of equal nodes.
rbtree_node_t* rbtree_find(const rbtree_t* tree, const rbtree_node_t* node) {
  rbtree_node_t* found = nullptr;
  for (rbtree_node_t* n = tree->root; n;) {
    const int order = tree->comparator(node, n);
    if (order == 0) found = n;
    n = n->child[order > 0];
  }
  return found;
}
