// The page's keys as the PC keyboard sends them: scan code set 1 for the
// DOM's physical key names (KeyboardEvent.code), make codes on press, break
// codes on release, E0h before the extended keys.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// Empty for keys the keyboard has no code for.
std::vector<uint8_t> DomKeyBytes(std::string_view code, bool pressed);

}  // namespace host
