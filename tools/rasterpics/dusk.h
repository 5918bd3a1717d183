// "vonno.img": chrome spheres over a mirrored chequered floor at dusk, with
// mountains and a low sun, ray traced and quantised to 256 colours.
#pragma once

#include <array>

#include "common/picture_file.h"

namespace rasterpics {

// Colour 0 of the picture: the top of the night sky. The cube scene builds
// its red ramp on it (red + 3 + 0..38, blue from green + 10), so red stays
// at most 22 and green at most 53.
inline constexpr std::array<int, 3> kDuskColour0 = {14, 9, 22};

tools::Picture MakeDuskPicture();

}  // namespace rasterpics
