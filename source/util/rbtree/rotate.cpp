#include "util/rbtree/node.h"

/*   left rotation at N (k = 1)        right rotation at N (k = 0)
 *
 *       N              T                   N              T
 *      / \            / \                 / \            / \
 *     a   T    ->    N   c               T   c   ->     a   N
 *        / \        / \                 / \                / \
 *       b   c      a   b               a   b              b   c */
void rbtree_rotate(rbtree_t* tree, rbtree_node_t* node, int left) {
  rbtree_rotate_augmented(tree, node, left, nullptr);
}

// Only N's and T's subtrees change; a, b and c keep theirs, so the two are recomputed from
// them, N (now below) first.
void rbtree_rotate_augmented(rbtree_t* tree, rbtree_node_t* node, int left,
                             rbtree_node_update_t update) {
  const int k = left ? 1 : 0;
  rbtree_node_t* t = node->child[k];
  node->child[k] = t->child[1 - k];
  if (t->child[1 - k]) set_parent(t->child[1 - k], node);
  t->child[1 - k] = node;
  replace_child(tree, node, t);
  set_parent(t, get_parent(node));
  set_parent(node, t);
  if (update) {
    update(node);
    update(t);
  }
}
