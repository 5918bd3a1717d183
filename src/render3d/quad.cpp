/*
 * Fills a shaded quadrilateral in two passes over the two edge tables. ScanShadedEdges records,
 * for each row, the leftmost and rightmost x the edges reach, each with its shade. DrawShadedSpans
 * then draws every non-empty row from 0 to 199 between those two x values and marks the row empty
 * again. The tables carry state from one fill to the next, so they must start empty.
 */
#include "render3d/quad.h"

#include <cstring>

#include "runtime/state.h"

namespace render3d {

std::array<EdgeEntry, kEdgeRows> edgeMaxTable;
std::array<EdgeEntry, kEdgeRows> edgeMinTable;

namespace {

constexpr int kRowBytes = 320;
constexpr int kBufferBytes = 64000;
constexpr int kDrawnRows = 200;

// Zeroes both tables, which is not the empty marking, so ResetEdgeTables is still needed before a
// fill.
runtime::RegisterReset reset{[] {
  edgeMaxTable = {};
  edgeMinTable = {};
}};

// 32-bit register arithmetic: wraps instead of overflowing.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Writes rows top.y to bottom.y - 1, and only those inside 0..320. A flat edge counts as one row
// and records the far corner: (10,5) to (20,5) puts x 20 on row 5.
void ScanEdge(const Point3& a, const Point3& b) {
  const Point3& top = b.y >= a.y ? a : b;
  const Point3& bottom = b.y >= a.y ? b : a;
  int32_t dy = bottom.y - top.y;
  if (dy == 0) dy = 1;
  // 16.16 fixed point in 32-bit registers (formed wider so that no input
  // can overflow on the host).
  const auto step = [dy](int from, int to) {
    return static_cast<int32_t>(static_cast<int64_t>(to - from) * 65536 / dy);
  };
  const int32_t xStep = step(top.x, bottom.x);
  const int32_t shadeStep = step(top.z, bottom.z);
  int32_t x = static_cast<int32_t>(top.x * 65536);
  int32_t shade = static_cast<int32_t>(top.z * 65536);
  int32_t row = top.y;
  // Every row gets the position one step further down the edge.
  for (int32_t i = 0; i < dy; ++i) {
    x = Add32(x, xStep);
    shade = Add32(shade, shadeStep);
    if (row >= 0 && row < kEdgeRows) {
      const auto xi = static_cast<int16_t>(x >> 16);
      const auto si = static_cast<int16_t>(shade >> 16);
      // The comparisons are strict, so on a tie the first entry and its shade stay.
      if (xi > edgeMaxTable[row].x) edgeMaxTable[row] = {xi, si};
      if (xi < edgeMinTable[row].x) edgeMinTable[row] = {xi, si};
    }
    ++row;
  }
}

// acc is the shade in 9.7 fixed point; the shift keeps the whole part and the sum wraps. Base 16
// with acc 448 gives 19.
uint8_t Colour(uint8_t base, int16_t acc) {
  return static_cast<uint8_t>(base + (acc >> 7));
}

}  // namespace

void ResetEdgeTables() {
  for (int row = 0; row <= kDrawnRows; ++row) {
    edgeMaxTable[row] = {kEmptyMax, kEmptyMax};
    edgeMinTable[row] = {kEmptyMin, kEmptyMin};
  }
}

void ScanShadedEdges(const Point3* corners) {
  for (int i = 0; i < 4; ++i) ScanEdge(corners[i], corners[(i + 1) % 4]);
}

void DrawShadedSpans(uint8_t baseColour, uint8_t* buffer) {
  for (int row = 0; row < kDrawnRows; ++row) {
    if (edgeMaxTable[row].x == kEmptyMax) continue;
    const EdgeEntry left = edgeMinTable[row];
    const EdgeEntry right = edgeMaxTable[row];
    // Only x goes back to the empty marker, because only x is tested. This happens before the n
    // check, so rows that draw nothing are emptied too.
    edgeMinTable[row].x = kEmptyMin;
    edgeMaxTable[row].x = kEmptyMax;
    const auto n = static_cast<int16_t>(right.x - left.x);
    if (n <= 0) continue;
    // 9.7 fixed point, 16 bits wide.
    const auto step = static_cast<int16_t>((right.shade - left.shade) * 128 / n);
    auto acc = static_cast<int16_t>(left.shade * 128);
    // The shade steps before each pixel, so the first pixel already has one step added.
    const auto advance = [&] { acc = static_cast<int16_t>(acc + step); };
    int offset = row * kRowBytes + left.x;
    // There is no clipping: a span that leaves the buffer loses those pixels.
    const auto put = [&](uint8_t colour) {
      if (offset >= 0 && offset < kBufferBytes) buffer[offset] = colour;
      ++offset;
    };
    int remaining = n;
    // Four pixels per store, the shade evaluated for every second pixel.
    while (remaining > 4) {
      advance();
      advance();
      const uint8_t near = Colour(baseColour, acc);
      advance();
      advance();
      const uint8_t far = Colour(baseColour, acc);
      if (offset >= 0 && offset + 4 <= kBufferBytes) {
        const uint8_t block[4] = {near, near, far, far};
        std::memcpy(buffer + offset, block, 4);
        offset += 4;
      } else {
        put(near), put(near), put(far), put(far);
      }
      remaining -= 4;
    }
    while (remaining-- > 0) {
      advance();
      put(Colour(baseColour, acc));
    }
  }
}

void FillShadedQuad(const Point3* corners, uint8_t count, uint8_t baseColour, uint8_t* buffer) {
  (void)count;  // always four corners
  ScanShadedEdges(corners);
  DrawShadedSpans(baseColour, buffer);
}

}  // namespace render3d
