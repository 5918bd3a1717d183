// The four-image animation of "ba.img": two meshing gears, each image turned
// a quarter tooth further, drawn as brightness 0..63.
#pragma once

#include <array>
#include <cstdint>

#include "common/picture_file.h"

namespace rasterpics {

// Image m (0..3) has its origin at (160 (m mod 2), 101 (m div 2)) and is
// 160x99; rows 99 and 100 stay colour 0.
tools::Picture MakeGearsPicture();

inline constexpr int kGearImageWidth = 160;
inline constexpr int kGearImageRows = 99;
using GearImage = std::array<uint8_t, kGearImageWidth * kGearImageRows>;
// Image m of the animation; m = 4 shows the turn that follows image 3.
GearImage RenderGearImage(int image);

// The gears' turn in image m, in degrees: the big gear (12 teeth) and the
// small one (6 teeth). Image 4 would equal image 0.
double BigGearTurn(int image);
double SmallGearTurn(int image);

}  // namespace rasterpics
