// The twin cube scene's tables, open for tests.
#pragma once

#include <array>
#include <cstdint>

#include "render3d/geometry.h"

namespace scenes::cubes {

inline constexpr int kBobEntries = 401;  // 0..399 used

extern std::array<int16_t, kBobEntries> bobTable;
extern std::array<render3d::Point3, 24> cubeFaceList;

void BuildBobTable();
void BuildCubeFaceList();
// Colours 1..255: a red ramp on the colour the picture transition handed over.
void SetCubePalette();
// The bob table index for tick count t: round(t / 2) mod 400.
uint16_t BobIndex(uint32_t t);
// A corner's shade from its rotated depth, for the first and second cube.
int16_t FirstCubeShade(int16_t z);
int16_t SecondCubeShade(int16_t z);

}  // namespace scenes::cubes
