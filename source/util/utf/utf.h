// UTF-8 and UTF-16 text for the applets' records, which carry UTF-16 the app writes and reads
// as UTF-8. Both conversions stop before a character that does not fit whole, and turn a
// malformed sequence into U+FFFD, as a display would show it.
#pragma once

#include <3ds/types.h>

namespace utf {

// `in` (NUL-ended UTF-8) into at most `room` UTF-16 units; the units written.
size_t toUtf16(u16* out, size_t room, const char* in);

// `units` of UTF-16 into `out` with its NUL, at most `room` bytes in all (room > 0); the bytes
// written before the NUL.
size_t toUtf8(char* out, size_t room, const u16* in, size_t units);

}  // namespace utf
