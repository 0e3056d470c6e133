// The C library's errors for the file-system service's results (and the kernel's, for a file
// whose session is gone). Any other failure is an input/output error.
#include <errno.h>

#include "sdmc/sdmc_internal.h"

namespace {

struct ErrorOf {
  u32 result;
  int error;
};

constexpr ErrorOf kErrors[] = {
    {0xC8804478, ENOENT},        // no such file, directory or archive
    {0xC82044BE, EEXIST},        // exists already
    {0xC92044F0, ENOTEMPTY},     // a directory to delete still holds entries
    {0xC86044D2, ENOSPC},        // no room on the card
    {0xE0E046BE, EINVAL},        // a path of the wrong form ("..", a NUL, ...)
    {0xE0E046BF, ENAMETOOLONG},  // a path or name longer than the card takes
    {0xE0C04702, EISDIR},        // a directory where a file was expected
    {0xE0C04703, ENOTDIR},       // a file where a directory was expected
    {0xC8A044DC, EACCES},        // an entry the card refuses to touch (a symbolic link)
    {0xC8604463, EMFILE},        // as many files open as the process may have
    {0xE0E044E6, EINVAL},        // open flags the service does not take
    {0xE0C044E7, EBADF},         // a read or write the file was not opened for
    {0xC8A044E8, EBADF},         // a file or directory already closed
    {0xD8E007F7, EBADF},         // the kernel: no such session
};

}  // namespace

int sdmc::errnoOf(Result rc) {
  for (const ErrorOf& e : kErrors) {
    if (static_cast<u32>(rc) == e.result) return e.error;
  }
  return EIO;
}

int sdmc::fail(struct _reent* r, Result rc) {
  r->_errno = errnoOf(rc);
  return -1;
}
