// The console's kernel result codes the simulator answers with, named once.
#pragma once

#include <cstdint>

namespace quill::sim::rc {

using Result = int32_t;

constexpr Result kSuccess = 0;
// A wait or arbitration whose time-out ran out before it was satisfied.
constexpr Result kTimeout = static_cast<Result>(0x09401BFE);
// A handle that is not in the table, was closed, or names an object of the wrong kind.
constexpr Result kInvalidHandle = static_cast<Result>(0xD8E007F7);
// An enumeration argument (reset type, arbitration type, info type) the kernel does not know.
constexpr Result kInvalidEnumValue = static_cast<Result>(0xD8E007ED);
// A pointer argument that is null or lies outside the process's memory.
constexpr Result kInvalidPointer = static_cast<Result>(0xD8E007F6);
// An address argument that is not suitably aligned.
constexpr Result kMisalignedAddress = static_cast<Result>(0xD8E007F1);
// A size argument that is not a whole number of pages.
constexpr Result kMisalignedSize = static_cast<Result>(0xE0E01BF2);
// A value outside its allowed range (priority, handle count).
constexpr Result kOutOfRange = static_cast<Result>(0xE0E01BFD);
// A processor number the process may not use.
constexpr Result kInvalidProcessorId = static_cast<Result>(0xD8E007FD);
// A thread priority above what the process may use.
constexpr Result kNotAuthorized = static_cast<Result>(0xD9001BEA);
// A memory range outside the ranges the operation may touch.
constexpr Result kInvalidAddress = static_cast<Result>(0xE0E01BF5);
// A memory range that is (or is not) mapped, contrary to what the operation needs.
constexpr Result kInvalidAddressState = static_cast<Result>(0xE0A01BF5);
// A memory operation or permission combination the kernel refuses.
constexpr Result kInvalidCombination = static_cast<Result>(0xE0E01BEE);
// The application region has no room for the request.
constexpr Result kOutOfMemory = static_cast<Result>(0xD86007F3);
// The process's handle table is full.
constexpr Result kOutOfHandles = static_cast<Result>(0xD8600413);
// The process has used up its threads.
constexpr Result kOutOfThreads = static_cast<Result>(0xC860180C);
// A kernel call number the kernel does not provide.
constexpr Result kNotImplemented = static_cast<Result>(0xF8C007F4);

}  // namespace quill::sim::rc
