// The zoom-grid scene's tables and helpers, open for tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>

#include "render3d/geometry.h"
#include "runtime/real48.h"

namespace scenes::grid {

inline constexpr int kWaveEntries = 513;  // 0..511 used
inline constexpr int kDotLevels = 321;    // zoom levels 0..320
inline constexpr int kMarkLevels = 320;   // level 320 would not fit its block
inline constexpr uint32_t kBlockBytes = 64000;

extern std::array<int16_t, kWaveEntries> zoomIndexTable;
extern std::array<int16_t, kWaveEntries> wobbleTable;

// The DAC register behind each of the 16 colours of the planar mode.
extern const std::array<uint8_t, 16> attributeMap;
void SetPlaneColour(uint8_t colour, uint8_t red, uint8_t green, uint8_t blue);

void BuildWaveTables();
// s(k): 1.0 plus k additions of 0.1, in 6-byte reals.
Real48 ZoomFactor(int level);
// Where grid line c (0..320 across, 0..200 down) lands at zoom factor s,
// wobble included; only 1..319 and 1..199 are drawn.
int32_t DotColumn(Real48 scale, int c);
int32_t MarkRow(Real48 scale, int c);
// Per level k: columnDots holds a 40-byte row of dots at k * 40 (pixel x is
// bit 7 - x mod 8 of byte x / 8), rowMarks 200 bytes at k * 200 marking the
// rows that carry that dot row. Both blocks must be cleared beforehand.
void BuildGridLevels(uint8_t* columnDots, uint8_t* rowMarks);

}  // namespace scenes::grid
