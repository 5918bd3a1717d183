// Host keys as the PC keyboard sends them: scan code set 1, make codes on
// press, break codes (bit 7 set) on release, E0h before the extended keys.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace host {

// The bytes the keyboard sends for the key; empty for keys it has no code for.
std::vector<uint8_t> ScanCodeBytes(SDL_Scancode key, bool pressed);

}  // namespace host
