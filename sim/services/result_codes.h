// The console's result codes that services answer with, named once, as the kernel's are
// (sim/kernel/result_codes.h): each row defines rc::k<Name> and the name the trace shows.
#pragma once

#include "sim/kernel/result_codes.h"

namespace quill::sim::rc {

#define QUILL_SERVICE_RESULTS(X)                                                   \
  /* A command id the service does not have. */                                    \
  X(UnknownCommand, 0xD900182F)                                                    \
  /* A known command sent with the wrong number of normal or translate words. */   \
  X(InvalidCommandShape, 0xD9001830)                                               \
  /* The service manager: a name longer than 8 characters. */                      \
  X(InvalidNameSize, 0xD9006405)                                                   \
  /* The service manager: a session that has not registered its process. */        \
  X(NotRegistered, 0xD8E06406)                                                     \
  /* The file system: a command before Initialize. */                              \
  X(FsNotInitialized, 0xE0C04500)                                                  \
  /* The file system: no such archive, file or directory. */                       \
  X(FsNotFound, 0xC8804478)                                                        \
  /* The file system: a file or directory of that name exists already. */          \
  X(FsAlreadyExists, 0xC82044BE)                                                   \
  /* The file system: a directory to delete still holds entries. */                \
  X(FsDirectoryNotEmpty, 0xC92044F0)                                               \
  /* The file system: the card has no room for what a write or a new size adds. */ \
  X(FsOutOfSpace, 0xC86044D2)                                                      \
  /* The file system: a path of the wrong type or form (no leading '/', a NUL      \
     inside, '.' or '..', a character the card's names cannot hold). */            \
  X(FsInvalidPath, 0xE0E046BE)                                                     \
  /* The file system: a path or one of its names longer than the card takes. */    \
  X(FsPathTooLong, 0xE0E046BF)                                                     \
  /* The file system: a directory where a file was expected. */                    \
  X(FsNotAFile, 0xE0C04702)                                                        \
  /* The file system: a file where a directory was expected. */                    \
  X(FsNotADirectory, 0xE0C04703)                                                   \
  /* The file system: an entry of the card's folder that is no file or directory   \
     (a symbolic link, a device), which is never followed or opened. */            \
  X(FsAccessDenied, 0xC8A044DC)                                                    \
  /* The file system: the process has as many files and directories open as it     \
     may. */                                                                       \
  X(FsTooManyOpenFiles, 0xC8604463)                                                \
  /* The file system: open flags it does not take (none, unknown bits, create      \
     without write). */                                                            \
  X(FsInvalidOpenFlags, 0xE0E044E6)                                                \
  /* The file system: a read of a file not opened for reading, or a write of one   \
     not opened for writing. */                                                    \
  X(FsWrongOpenMode, 0xE0C044E7)                                                   \
  /* The file system: a command on a file or directory its Close has closed. */    \
  X(FsClosed, 0xC8A044E8)                                                          \
  /* The file system: the host refused a read or write of the card's folder. */    \
  X(FsIoError, 0xC8A04554)                                                         \
  /* The applet manager: a command of an application that has not registered. */   \
  X(AptNotRegistered, 0xC8A0CFFC)                                                  \
  /* The applet manager: an application id that is not the registered one. */      \
  X(AptWrongAppId, 0xE0A0CC04)                                                     \
  /* The applet manager: Initialize from an application already registered. */     \
  X(AptAlreadyRegistered, 0xC8A0CFF0)                                              \
  /* The applet manager: ReceiveParameter with no parameter waiting. */            \
  X(AptNoParameter, 0xC8A0CFEF)                                                    \
  /* The applet manager: a size word that disagrees with its buffer. */            \
  X(AptBadSize, 0xE0E0CC01)                                                        \
  /* The applet manager: a library applet the system does not have. */             \
  X(AptNoSuchApplet, 0xC880CFFA)                                                   \
  /* The applet manager: a library applet while the application does not have      \
     the screens (an applet or the HOME menu shows, or it is closing). */          \
  X(AptAppletBusy, 0xC8A0CC02)                                                     \
  /* The applet manager: StartLibraryApplet without its Prepare first. */          \
  X(AptNotPrepared, 0xC8A0CFF2)                                                    \
  /* GPU (module 14): another session holds the GPU right. */                      \
  X(GspRightHeld, 0xC8A03BF0)                                                      \
  /* GPU: a command that needs the GPU right, from a session without it. */        \
  X(GspRightNotHeld, 0xE0A03BEA)                                                   \
  /* GPU: a memory range that is not the process's memory. */                      \
  X(GspInvalidAddress, 0xE0E03BF5)                                                 \
  /* GPU: a screen number other than 0 (upper) or 1 (lower). */                    \
  X(GspInvalidScreen, 0xE0E03BFD)                                                  \
  /* GPU: a handle of the wrong kind (not the process, not an event). */           \
  X(GspWrongHandle, 0xE1003BF7)                                                    \
  /* GPU: a session that registered its relay queue already. */                    \
  X(GspAlreadyRegistered, 0xE0A03BF9)                                              \
  /* GPU: a session that has no relay queue registered. */                         \
  X(GspNotRegistered, 0xE0A03BF8)                                                  \
  /* GPU: every relay queue of the shared memory is taken. */                      \
  X(GspNoQueueLeft, 0xD8603BF3)                                                    \
  /* GPU: RestoreVramSysArea with nothing saved. */                                \
  X(GspNothingSaved, 0xE0A03BEF)                                                   \
  /* GPU: a queued command with a misaligned buffer, bad dimensions or formats, or \
     an id the simulated GPU does not run. The console's value for these is not    \
     known here; this one is chosen in the GPU's invalid-argument range. */        \
  X(GspInvalidParameter, 0xE0E03BF6)

QUILL_SERVICE_RESULTS(QUILL_DEFINE_RESULT)

// The service manager answers a name it does not know, or will not hand to this process, with
// the kernel's not-found code.
constexpr Result kServiceNotFound = kNotFound;

}  // namespace quill::sim::rc
