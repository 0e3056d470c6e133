// Text that goes into a trace line: quoted, with anything that could break the line or its
// fields (control characters, quotes, backslashes, bytes past ASCII) written as escapes.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace quill::sim {

// printf into a string, for one line's worth of text (longer text is cut).
[[gnu::format(printf, 1, 2)]] inline std::string formatted(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Text for the user's terminal: control bytes (a NUL, ESC, CR, newline, ...) as \xNN, so what
// an app prints can neither cut the line short nor move the cursor or change the colours of
// the terminal that runs the simulator. Other bytes (UTF-8 text among them) pass as they are.
inline std::string terminalText(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace quill::sim
