// Walks of a directory tree on the card's host folder, as deep as the tree goes.
//
// A tree made through the card may be thousands of directories deep with short paths only, far
// deeper than a stack frame per level or a descriptor per level allows (the console build's
// threads run on small fiber stacks; a process has about a thousand descriptors). So the walks
// hold two descriptors at most, the directory they are in and the one they step to, and keep
// their way back in a trail of their own: going down is openat(name, O_NOFOLLOW), going up is
// openat(".."), and the directory reached going up must be the one the trail remembers, or the
// walk stops (a rename from outside moved the tree under it) instead of acting elsewhere.
//
// The walks allocate nothing from the heap (the trail is mapped pages of its own), so
// removeTree may run inside a signal handler.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace quill::sim {

// Told of each regular file a walk removed, with what it was.
struct RemovedFile {
  void (*call)(void* context, const struct stat& st) = nullptr;
  void* context = nullptr;
};

// The sizes of the regular files beneath the directory `dir`, links not followed. Entries that
// vanish or cannot be opened during the walk count nothing, and neither do the files that keep
// long names (card_names.h).
uint64_t bytesInTree(int dir);

// Removes everything beneath the directory `dir` (links as the entries they are, never
// followed), telling `removed` of each regular file but those that keep long names. 0 when all
// went, else the host's error (an errno value) that stopped it; what was removed before it stays
// removed.
int removeTree(int dir, RemovedFile removed = {});

}  // namespace quill::sim
