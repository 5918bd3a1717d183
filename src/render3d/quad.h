// Gouraud-shaded quadrilaterals into a 320x200 byte buffer (the layout of the
// show's picture buffer). Each corner is a Point3 whose z holds its shade;
// a pixel's colour is the base colour plus the interpolated shade.
#pragma once

#include <array>
#include <cstdint>

#include "render3d/geometry.h"

namespace render3d {

// Per row the outermost x met so far and the shade stored with it. A row is
// empty when its maximum x is -20000 and its minimum 20000. Rows 0..199 are
// empty between fills; rows past 200 may be written but are never drawn.
struct EdgeEntry {
  int16_t x = 0;
  int16_t shade = 0;
};
inline constexpr int kEdgeRows = 321;
inline constexpr int16_t kEmptyMax = -20000;
inline constexpr int16_t kEmptyMin = 20000;
extern std::array<EdgeEntry, kEdgeRows> edgeMaxTable;
extern std::array<EdgeEntry, kEdgeRows> edgeMinTable;

// Empties the tables; needed once before the first fill.
void ResetEdgeTables();

// Fills the outline corner 1 -> 2 -> 3 -> 4 -> 1 (count is always 4) into a
// 64000-byte buffer. Corners must lie in columns 0..319; rows outside 0..199
// are skipped.
void FillShadedQuad(const Point3* corners, uint8_t count, uint8_t baseColour, uint8_t* buffer);

// The fill's two passes, open for tests.
void ScanShadedEdges(const Point3* corners);
void DrawShadedSpans(uint8_t baseColour, uint8_t* buffer);

}  // namespace render3d
