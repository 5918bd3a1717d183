/*
 * Builds a quoted JSON string literal from any bytes. It escapes quotes, backslashes and control
 * bytes and re-encodes bytes 80h and above as two-byte UTF-8.
 */
#include "host/run/json_string.h"

#include <cstdio>

namespace host {

std::string JsonString(std::string_view text) {
  std::string out;
  // The reserve covers the two quotes; escapes make the result grow beyond it.
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c >= 0x80) {
          // Latin-1 code point as two UTF-8 bytes.
          out += static_cast<char>(0xC0 | (c >> 6));
          // Example: 0xE9 gives bytes C3 A9.
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace host
