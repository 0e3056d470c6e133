// The console's kernel result codes the simulator answers with, named once.
//
// Each code is one row of the table below: its name, its value and, in a comment, when the
// kernel answers with it. The row defines the constant rc::k<Name>, and the trace shows the
// code by <Name> (resultName), so the code and its name in the trace cannot drift apart.
#pragma once

#include <cstdint>

namespace quill::sim::rc {

using Result = int32_t;

#define QUILL_KERNEL_RESULTS(X)                                                              \
  X(Success, 0x00000000)                                                                     \
  /* A wait or arbitration whose time-out ran out before it was satisfied. */                \
  X(Timeout, 0x09401BFE)                                                                     \
  /* A handle that is not in the table, was closed, or names an object of the wrong kind. */ \
  X(InvalidHandle, 0xD8E007F7)                                                               \
  /* An enumeration argument (reset, arbitration or info type) the kernel does not know. */  \
  X(InvalidEnumValue, 0xD8E007ED)                                                            \
  /* A pointer argument that is null or lies outside the process's memory. */                \
  X(InvalidPointer, 0xD8E007F6)                                                              \
  /* An address argument that is not suitably aligned. */                                    \
  X(MisalignedAddress, 0xD8E007F1)                                                           \
  /* A size argument that is not a whole number of pages. */                                 \
  X(MisalignedSize, 0xE0E01BF2)                                                              \
  /* A value outside its allowed range (priority, handle count). */                          \
  X(OutOfRange, 0xE0E01BFD)                                                                  \
  /* A processor number the process may not use. */                                          \
  X(InvalidProcessorId, 0xD8E007FD)                                                          \
  /* A thread priority above what the process may use. */                                    \
  X(NotAuthorized, 0xD9001BEA)                                                               \
  /* svcReleaseMutex by a thread that does not own the mutex. */                             \
  X(NotMutexOwner, 0xD8E0041F)                                                               \
  /* A memory range outside the ranges the operation may touch. */                           \
  X(InvalidAddress, 0xE0E01BF5)                                                              \
  /* A memory range that is (or is not) mapped, contrary to what the operation needs. */     \
  X(InvalidAddressState, 0xE0A01BF5)                                                         \
  /* A memory operation or permission combination the kernel refuses. */                     \
  X(InvalidCombination, 0xE0E01BEE)                                                          \
  /* The application region has no room for the request. */                                  \
  X(OutOfMemory, 0xD86007F3)                                                                 \
  /* The process's handle table is full. */                                                  \
  X(OutOfHandles, 0xD8600413)                                                                \
  /* The process has used up its threads. */                                                 \
  X(OutOfThreads, 0xC860180C)                                                                \
  /* A name no port (or, from the service manager, no service) is registered under. */       \
  X(NotFound, 0xD88007FA)                                                                    \
  /* A kernel call number the kernel does not provide. */                                    \
  X(NotImplemented, 0xF8C007F4)

#define QUILL_DEFINE_RESULT(name, value) constexpr Result k##name = static_cast<Result>(value);
QUILL_KERNEL_RESULTS(QUILL_DEFINE_RESULT)

// The name of a result code the simulator knows (kernel or service), or null.
const char* resultName(Result result);

}  // namespace quill::sim::rc
