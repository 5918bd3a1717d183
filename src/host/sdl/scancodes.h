// Host keys as the PC keyboard sends them: scan code set 1, make codes on
// press, break codes (bit 7 set) on release, E0h before the extended keys.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// The bytes the keyboard sends for the key; empty for keys it has no code for.
std::vector<uint8_t> ScanCodeBytes(SDL_Scancode key, bool pressed);

// The key's name as the player's controls (host/run/controls.h) and the
// DOM's KeyboardEvent.code give it, for the keys that can be controls;
// empty for the others.
std::string_view ScanCodeName(SDL_Scancode key);

}  // namespace host
