#include "util/rbtree/node.h"

rbtree_node_t* rbtree_node_next(const rbtree_node_t* node) {
  if (node->child[1]) return leftmost(node->child[1]);
  // Climb out of every subtree the node ends; the first ancestor reached from its left
  // side comes next.
  rbtree_node_t* parent = get_parent(node);
  while (parent && node == parent->child[1]) {
    node = parent;
    parent = get_parent(node);
  }
  return parent;
}
