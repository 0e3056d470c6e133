// The stand-in applets' texts: UTF-16 in the records, UTF-8 in the script, the trace and the
// terminal.
#pragma once

#include <string>

namespace quill::sim {

// A malformed byte reads as U+FFFD.
std::u16string utf16Of(const std::string& utf8);
// A lone surrogate reads as U+FFFD.
std::string utf8Of(const std::u16string& utf16);

}  // namespace quill::sim
