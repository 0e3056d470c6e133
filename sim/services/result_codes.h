// The console's result codes that services answer with, named once, as the kernel's are
// (sim/kernel/result_codes.h): each row defines rc::k<Name> and the name the trace shows.
#pragma once

#include "sim/kernel/result_codes.h"

namespace quill::sim::rc {

#define QUILL_SERVICE_RESULTS(X)                                                 \
  /* A command id the service does not have. */                                  \
  X(UnknownCommand, 0xD900182F)                                                  \
  /* A known command sent with the wrong number of normal or translate words. */ \
  X(InvalidCommandShape, 0xD9001830)                                             \
  /* The service manager: a name longer than 8 characters. */                    \
  X(InvalidNameSize, 0xD9006405)                                                 \
  /* The service manager: a session that has not registered its process. */      \
  X(NotRegistered, 0xD8E06406)                                                   \
  /* The file system: a command before Initialize. */                            \
  X(FsNotInitialized, 0xE0C04500)                                                \
  /* The file system: an archive it does not know. */                            \
  X(FsArchiveNotFound, 0xC8804478)                                               \
  /* The applet manager: a command of an application that has not registered. */ \
  X(AptNotRegistered, 0xC8A0CFFC)                                                \
  /* The applet manager: an application id that is not the registered one. */    \
  X(AptWrongAppId, 0xE0A0CC04)                                                   \
  /* The applet manager: Initialize from an application already registered. */   \
  X(AptAlreadyRegistered, 0xC8A0CFF0)                                            \
  /* The applet manager: ReceiveParameter with no parameter waiting. */          \
  X(AptNoParameter, 0xC8A0CFEF)                                                  \
  /* The applet manager: a size word that disagrees with its buffer. */          \
  X(AptBadSize, 0xE0E0CC01)

QUILL_SERVICE_RESULTS(QUILL_DEFINE_RESULT)

// The service manager answers a name it does not know, or will not hand to this process, with
// the kernel's not-found code.
constexpr Result kServiceNotFound = kNotFound;

}  // namespace quill::sim::rc
