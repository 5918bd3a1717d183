// Reduces a true-colour picture to 256 DAC colours with error diffusion.
#pragma once

#include <array>
#include <vector>

#include "common/picture_file.h"
#include "vec3.h"

namespace rasterpics {

// colours: 64000 pixels, row 0 first, components as DAC levels 0..63.
// Palette entries listed in `fixed` come first, unchanged (entry 0 is the
// first of them); the rest are chosen by median cut refined with k-means.
// Pixels are then diffused (Floyd-Steinberg, serpentine) onto the palette.
tools::Picture Quantise(const std::vector<Vec3>& colours, const std::vector<std::array<int, 3>>& fixed);

}  // namespace rasterpics
