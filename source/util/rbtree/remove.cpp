#include "util/rbtree/node.h"

/* Rebalancing after a black node left the tree. x (possibly null) took its place under xp
 * and carries one black too few on its paths. One of four cases applies to x's sibling w
 * (drawn with x as the left child; the other side is the mirror image; upper case black,
 * lower case red, parentheses either colour):
 *
 *   1. w is red: rotate at xp, so x gets a black sibling; one of cases 2 to 4 follows.
 *
 *          XP                W
 *         /  \              / \
 *        X    w     ->     xp  Wf
 *            / \          /  \
 *           Wn  Wf       X    Wn
 *
 *   2. w and both its children are black: make w red, so both sides lack a black, and
 *      move the lack up to xp.
 *
 *         (xp)              (xp)  <- new x
 *         /  \              /  \
 *        X    W     ->     X    w
 *            / \               / \
 *           Wn  Wf            Wn  Wf
 *
 *   3. w is black, its far child black and its near child red: rotate at w, which turns it
 *      into case 4.
 *
 *         (xp)              (xp)
 *         /  \              /  \
 *        X    W     ->     X    Wn
 *            / \                  \
 *           wn  Wf                 w
 *                                   \
 *                                    Wf
 *
 *   4. w is black and its far child red: rotate at xp and recolour; the lack is made up, done.
 *
 *         (xp)              (w)
 *         /  \              /  \
 *        X    W     ->     XP   WF
 *            / \          /  \
 *          (wn) wf       X   (wn) */
static void removeFixup(rbtree_t* tree, rbtree_node_t* x, rbtree_node_t* xp,
                        rbtree_node_update_t update) {
  for (;;) {
    if (x && is_red(x)) {
      set_black(x);
      return;
    }
    if (x == tree->root) {
      if (x) set_black(x);
      return;
    }
    const int d = x == xp->child[0];  // the sibling's side
    rbtree_node_t* w = xp->child[d];
    if (is_red(w)) {
      set_black(w);
      set_red(xp);
      rbtree_rotate_augmented(tree, xp, d, update);
      w = xp->child[d];
    }
    if (is_black(w->child[0]) && is_black(w->child[1])) {
      set_red(w);
      x = xp;
      xp = get_parent(x);
      continue;
    }
    if (is_black(w->child[d])) {
      set_black(w->child[1 - d]);
      set_red(w);
      rbtree_rotate_augmented(tree, w, 1 - d, update);
      w = xp->child[d];
    }
    set_color(w, get_color(xp));
    set_black(xp);
    set_black(w->child[d]);
    rbtree_rotate_augmented(tree, xp, d, update);
    x = tree->root;
  }
}

rbtree_node_t* rbtree_remove(rbtree_t* tree, rbtree_node_t* node,
                             rbtree_node_destructor_t destructor) {
  rbtree_node_t* const next = rbtree_node_next(node);
  rbtree_unlink(tree, node, nullptr);
  if (destructor) destructor(node);
  return next;
}

void rbtree_unlink(rbtree_t* tree, rbtree_node_t* node, rbtree_node_update_t update) {
  rbtree_node_t* x;
  rbtree_node_t* xp;
  rbtree_node_t* s = nullptr;
  rbtree_color_t removed;

  if (!node->child[0] || !node->child[1]) {
    x = node->child[0] ? node->child[0] : node->child[1];
    xp = get_parent(node);
    removed = get_color(node);
    replace_child(tree, node, x);
    if (x) set_parent(x, xp);
  } else {
    // The successor s (the leftmost node of the right subtree) takes the node's place,
    // parent and colour; the hole moves to where s was.
    s = leftmost(node->child[1]);
    replace_child(tree, node, s);
    removed = get_color(s);
    x = s->child[1];
    if (s == node->child[1]) {
      xp = s;
    } else {
      xp = get_parent(s);
      if (x) set_parent(x, xp);
      xp->child[0] = x;
      s->child[1] = node->child[1];
      set_parent(s->child[1], s);
    }
    s->parent_color = node->parent_color;
    s->child[0] = node->child[0];
    set_parent(s->child[0], s);
  }

  // The nodes whose subtrees lost the node lie on the path from xp up. Below s (when the
  // successor moved) they lost s, and one that keeps its value keeps those above it up to s
  // as they were; s itself holds a new subtree whatever happens below it. Values are brought
  // up to date before rebalancing, whose rotations then keep them so.
  if (update) {
    rbtree_node_t* n = xp;
    while (n != s && update(n)) n = get_parent(n);
    if (s) {
      update(s);
      rbtree_propagate(get_parent(s), update);
    }
  }
  if (removed == BLACK) removeFixup(tree, x, xp, update);
  --tree->size;
}
