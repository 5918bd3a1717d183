// The main program's own transition between the dedication and the cubes.
#pragma once

#include "runtime/real48.h"

namespace scenes {

// Background fade, edge wipe of "vonno.img", eight-second hold, line
// blanking, then the hand-over of baseColour. Expects mode 13h.
void RunPictureTransition();

// The background fade's level, 0 at program start.
extern Real48 fadeLevel;

}  // namespace scenes
