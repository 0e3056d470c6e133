#include "util/rbtree/node.h"

/* Rebalancing after an insert. The new node x is red; while its parent p is red too, one of
 * three cases applies (drawn with p as the left child of g; the other side is the mirror
 * image; upper case black, lower case red):
 *
 *   1. The uncle u is red: recolour and go on two levels up.
 *
 *            G              g   <- new x
 *           / \            / \
 *          p   u    ->    P   U
 *         /              /
 *        x              x
 *
 *   2. The uncle is black and x is p's inner child: rotate at p, which turns it into case 3
 *      with the roles of x and p swapped.
 *
 *            G              G
 *           / \            / \
 *          p   U    ->    x   U
 *           \            /
 *            x          p
 *
 *   3. The uncle is black and x is p's outer child: rotate at g; done.
 *
 *            G              P
 *           / \            / \
 *          p   U    ->    x   g
 *         /                    \
 *        x                      U */
static void insertFixup(rbtree_t* tree, rbtree_node_t* x, rbtree_node_update_t update) {
  rbtree_node_t* p;
  while ((p = get_parent(x)) && is_red(p)) {
    // A red node is never the root, so g exists.
    rbtree_node_t* g = get_parent(p);
    const int d = p == g->child[0];  // the uncle's side
    rbtree_node_t* u = g->child[d];
    if (is_red(u)) {
      set_black(p);
      set_black(u);
      set_red(g);
      x = g;
      continue;
    }
    if (x == p->child[d]) {
      rbtree_rotate_augmented(tree, p, d, update);
      rbtree_node_t* lifted = x;
      x = p;
      p = lifted;
    }
    set_black(p);
    set_red(g);
    rbtree_rotate_augmented(tree, g, 1 - d, update);
    break;
  }
}

rbtree_node_t* rbtree_insert(rbtree_t* tree, rbtree_node_t* node) {
  rbtree_node_t* parent = nullptr;
  int side = 0;
  rbtree_node_t* equal = nullptr;
  for (rbtree_node_t* n = tree->root; n; n = n->child[side]) {
    parent = n;
    const int order = tree->comparator(node, n);
    if (order == 0) equal = n;
    side = order > 0;
  }
  if (equal) return equal;
  rbtree_insert_at(tree, node, parent, side, nullptr);
  return node;
}

// In an augmented tree the new leaf's value is its own, and every node above it gains it; the
// values are brought up to date before rebalancing, whose rotations then keep them so.
void rbtree_insert_at(rbtree_t* tree, rbtree_node_t* node, rbtree_node_t* parent, int side,
                      rbtree_node_update_t update) {
  node->parent_color = reinterpret_cast<uintptr_t>(parent);  // and red
  node->child[0] = nullptr;
  node->child[1] = nullptr;
  if (parent)
    parent->child[side] = node;
  else
    tree->root = node;
  if (update) {
    update(node);
    rbtree_propagate(parent, update);
  }
  insertFixup(tree, node, update);
  set_black(tree->root);
  ++tree->size;
}
