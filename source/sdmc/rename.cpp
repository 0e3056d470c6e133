// rename on the card as POSIX has it, over a service whose RenameFile and RenameDirectory refuse
// a target that exists. POSIX replaces such a target (a file over a file, a directory over an
// empty directory), so the device removes it and renames again; but only once every check that
// could still refuse the rename has passed, so that no failed rename has removed anything:
//
//   1. The same entry under both paths (equal once case is set aside, as the card's FAT lookups
//      ignore it): nothing to do when the paths are equal, a change of case (which the service
//      makes itself) when they are not. Never a removal, as the target is the source.
//   2. A target inside the source's own subtree: EINVAL for a directory, ENOTDIR for a file.
//   3. The service's first try tells whether the source exists and what kind it is.
//   4. A target of the other kind: EISDIR (a file over a directory) or ENOTDIR (the reverse).
//   5. A directory target that holds entries: ENOTEMPTY, which the service's delete, as it
//      removes only an empty directory, tells and acts on in one step.
#include <errno.h>

#include "sdmc/sdmc_internal.h"

namespace sdmc {

namespace {

constexpr Result kNotAFile = static_cast<Result>(0xE0C04702);
constexpr Result kAlreadyExists = static_cast<Result>(0xC82044BE);

// A UTF-16 unit in upper case, for the letters whose case is one unit to one unit: ASCII,
// Latin-1, Greek and Cyrillic. Other letters compare as they are.
u16 upper(u16 c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

size_t lengthOf(const CardPath& path) {
  return path.path.size / sizeof(u16) - 1;
}

enum class Relation { kApart, kEqual, kOtherCase, kInside };

// How the target's path stands to the source's.
Relation relationOf(const CardPath& from, const CardPath& to) {
  const size_t n = lengthOf(from), m = lengthOf(to);
  if (m < n) return Relation::kApart;
  bool exact = true;
  for (size_t i = 0; i < n; ++i) {
    if (upper(from.units[i]) != upper(to.units[i])) return Relation::kApart;
    exact = exact && from.units[i] == to.units[i];
  }
  if (m == n) return exact ? Relation::kEqual : Relation::kOtherCase;
  return to.units[n] == u'/' ? Relation::kInside : Relation::kApart;
}

Result renameEntry(const CardPath& from, const CardPath& to, bool directory) {
  return directory ? FSUSER_RenameDirectory(archive(), from.path, archive(), to.path)
                   : FSUSER_RenameFile(archive(), from.path, archive(), to.path);
}

int refuse(struct _reent* r, int error) {
  r->_errno = error;
  return -1;
}

}  // namespace

int renamePath(struct _reent* r, const char* oldPath, const char* newPath) {
  CardPath from, to;
  if (!toCardPath(r, oldPath, from) || !toCardPath(r, newPath, to)) return -1;
  const Relation relation = relationOf(from, to);
  bool directory = false;
  if (relation == Relation::kEqual || relation == Relation::kInside) {
    const Result rc = kindOf(from.path, directory);
    if (R_FAILED(rc)) return fail(r, rc);
    if (relation == Relation::kEqual) return 0;
    return refuse(r, directory ? EINVAL : ENOTDIR);
  }

  Result rc = renameEntry(from, to, false);
  if (rc == kNotAFile) {
    directory = true;
    rc = renameEntry(from, to, true);
  }
  // A change of case that the service refuses names two entries on a card that tells case
  // apart: the other one stays.
  if (rc != kAlreadyExists || relation == Relation::kOtherCase)
    return R_FAILED(rc) ? fail(r, rc) : 0;

  bool targetDirectory = false;
  rc = kindOf(to.path, targetDirectory);
  if (R_FAILED(rc)) return fail(r, rc);
  if (targetDirectory != directory) return refuse(r, directory ? ENOTDIR : EISDIR);
  rc = directory ? FSUSER_DeleteDirectory(archive(), to.path)
                 : FSUSER_DeleteFile(archive(), to.path);
  if (R_SUCCEEDED(rc)) rc = renameEntry(from, to, directory);
  return R_FAILED(rc) ? fail(r, rc) : 0;
}

}  // namespace sdmc
