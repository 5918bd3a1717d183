// How long a module plays before it goes back to an earlier position, worked
// out from its patterns by the player's own rules of timing (speed, tempo,
// pattern delay, breaks and jumps), without running the machine.
#pragma once

#include "host/mod/mod_file.h"

namespace host {

// Seconds from the first row read to the row that goes back to an earlier
// position (music::SongEnd), or music::kLongestSongSeconds, where the module
// player cuts a song that never goes back.
double SongSeconds(const ModFile& mod);

}  // namespace host
