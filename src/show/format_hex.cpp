/*
 * Builds the text from the right by prepending the digit for value mod 16 and dividing by 16 until
 * nothing is left.
 */
#include "show/format_hex.h"

namespace show {

std::string FormatHex(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

}  // namespace show
