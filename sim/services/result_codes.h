// The console's result codes that services answer with, named once.
#pragma once

#include <cstdint>

namespace quill::sim::rc {

// A command id the service does not have.
constexpr int32_t kUnknownCommand = static_cast<int32_t>(0xD900182F);
// A known command sent with the wrong number of normal or translate words.
constexpr int32_t kInvalidCommandShape = static_cast<int32_t>(0xD9001830);
// The service manager: a name it does not know, or one it will not hand to this process.
constexpr int32_t kServiceNotFound = static_cast<int32_t>(0xD88007FA);
// The service manager: a name longer than 8 characters.
constexpr int32_t kInvalidNameSize = static_cast<int32_t>(0xD9006405);
// The service manager: a session that has not registered its process.
constexpr int32_t kNotRegistered = static_cast<int32_t>(0xD8E06406);
// The file system: a command before Initialize, or an archive it does not know.
constexpr int32_t kFsNotInitialized = static_cast<int32_t>(0xE0C04500);
constexpr int32_t kFsArchiveNotFound = static_cast<int32_t>(0xC8804478);

}  // namespace quill::sim::rc
