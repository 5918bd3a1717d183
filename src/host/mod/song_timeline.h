// How long a module plays before it goes back to an earlier position, worked
// out from its patterns by the player's own rules of timing (speed, tempo,
// pattern delay, breaks and jumps), without running the machine.
#pragma once

#include "host/mod/mod_file.h"

namespace host {

// A song that never goes back is cut here, as the module player cuts it.
inline constexpr double kLongestSongSeconds = 30 * 60;

// Seconds from the first row read to the row that goes back to an earlier
// position (or kLongestSongSeconds).
double SongSeconds(const ModFile& mod);

}  // namespace host
