// Playing one module on its own, through the same card and player as the
// show: the program a front end runs instead of the show to play a file.
#pragma once

#include <cstdint>
#include <string_view>

namespace music {

// Runs on the machine bound to this thread: detects the card, loads the
// module (a DOS name in the current folder), plays it for `seconds` of
// emulated time, or, when seconds is 0, until the song goes back to an
// earlier position for the first time (a wrap to order 0 or a backward
// jump), then stops the player. Returns 0, or 1 when there is no card or
// the module does not load (a module too large for the heap included).
int PlayModule(std::string_view dosName, double seconds);

}  // namespace music
