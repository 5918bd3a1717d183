// Flat triangles straight into video memory, in the 16-colour planar layout
// (a pixel is one bit per plane, 40 bytes per row) and in the unchained
// 256-colour layout (a pixel is one byte, four pixels per address spread over
// the four planes, 80 addresses per row). Both clip to 320x200 and leave the
// sequencer's map mask at 0Fh.
#pragma once

#include <array>
#include <cstdint>

namespace render3d {

// Pixel j of a planar byte is bit 7 - j.
extern const std::array<uint8_t, 8> planarHeadMask;    // [k]: the low k + 1 bits
extern const std::array<uint8_t, 8> planarTailMask;    // [k]: the high k + 1 bits
extern const std::array<uint8_t, 64> planarShortMask;  // [(n - 1) * 8 + b]: pixels b..b+n-1
extern const std::array<uint8_t, 64> planarShortCount; // [(n - 1) * 8 + b]: min(n, 8 - b)
// Plane j holds pixel j of an unchained group of four.
extern const std::array<uint8_t, 4> unchainedHeadPlanes;    // [b]: planes b..3
extern const std::array<uint8_t, 4> unchainedTailPlanes;    // [k]: planes 0..k
extern const std::array<uint8_t, 16> unchainedShortPlanes;  // [(n - 1) * 4 + b]
extern const std::array<uint8_t, 16> unchainedShortCount;   // [(n - 1) * 4 + b]

// Screen coordinates, corners in any order. pageSegment is the paragraph of
// the page's first byte (A000h + 1000 * page). The covered pixels get 1 in
// the planes of planeMask; the other pixels of every byte stored get 0 there.
void FillTrianglePlanar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                        uint8_t planeMask, uint16_t pageSegment);
void FillTriangleUnchained(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                           int16_t y3, uint8_t colour, uint16_t pageSegment);

// The pieces both fills share, open for tests and benchmarks.
inline constexpr int kSpanRows = 201;  // row 200 only absorbs out-of-range rows
struct SpanTable {
  std::array<int16_t, kSpanRows> left{};
  std::array<int16_t, kSpanRows> right{};
};
// Scan-converts a triangle into spans. False when nothing is to be drawn;
// otherwise rows first..last of the table hold the spans.
bool ScanTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  SpanTable& spans, int& first, int& last);
// Clip and store one span of a row (map mask register already selected; the
// planar writer expects the plane mask already set).
void WritePlanarSpan(uint16_t pageOffset, int row, int16_t left, int16_t right);
void WriteUnchainedSpan(uint16_t pageOffset, int row, int16_t left, int16_t right,
                        uint8_t colour);

}  // namespace render3d
