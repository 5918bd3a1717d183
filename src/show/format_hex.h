#pragma once

#include <cstdint>
#include <string>

namespace show {

// The value in base 16, upper-case digits, no leading zeros, no prefix or
// suffix; 0 gives "0".
std::string FormatHex(uint32_t value);

}  // namespace show
