/* An intrusive red-black tree with a caller-supplied ordering.
 *
 * The caller embeds an rbtree_node_t as the first member of its own record, so the record
 * and its node share one address, and supplies and disposes of the records itself: the tree
 * never allocates or frees memory. Keys are unique: an insert whose key is present changes
 * nothing. Lookup, insertion and removal take time logarithmic in the number of nodes.
 * Not thread-safe: one tree must not be used from two threads at once. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

typedef struct rbtree_node rbtree_node_t;

struct rbtree_node {
  uintptr_t parent_color;  /* parent node's address, with the node's colour in bit 0 */
  rbtree_node_t* child[2]; /* [0] orders before this node, [1] after */
};

/* Negative when lhs orders before rhs, 0 when equal, positive when after. */
typedef int (*rbtree_node_comparator_t)(const rbtree_node_t* lhs, const rbtree_node_t* rhs);
/* Called on a node once it has left the tree. */
typedef void (*rbtree_node_destructor_t)(rbtree_node_t* node);

typedef struct rbtree {
  rbtree_node_t* root; /* null for an empty tree */
  rbtree_node_comparator_t comparator;
  size_t size; /* number of nodes */
} rbtree_t;

void rbtree_init(rbtree_t* tree, rbtree_node_comparator_t comparator);

/* The first node in tree order that compares equal to `node` (a key-only node), or NULL. */
rbtree_node_t* rbtree_find(const rbtree_t* tree, const rbtree_node_t* node);

/* Inserts `node` and returns it; when a node comparing equal is present, returns that node
 * and leaves the tree unchanged (the caller still owns `node`). Nodes must sit at even
 * addresses. */
rbtree_node_t* rbtree_insert(rbtree_t* tree, rbtree_node_t* node);

/* Removes `node`, which must be in the tree, then calls `destructor` on it when that is not
 * NULL. Returns the node that followed it in tree order, or NULL. */
rbtree_node_t* rbtree_remove(rbtree_t* tree, rbtree_node_t* node,
                             rbtree_node_destructor_t destructor);

/* The in-order successor of `node`, or NULL. */
rbtree_node_t* rbtree_node_next(const rbtree_node_t* node);

QUILL_EXTERN_C_END
