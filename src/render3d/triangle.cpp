/*
 * Fills a flat triangle in two stages: it scan-converts the triangle into one span per row, then
 * clips each span and stores it in video memory. ScanTriangle sorts the corners by row and steps a
 * long edge and two short edges into a SpanTable. The span writers split each span into a masked
 * head unit, a run of full units and a masked tail unit, taking the masks from the tables built
 * here. Both fills point the sequencer index at the map mask register first, because SetMapMask
 * writes only the data port.
 */
#include "render3d/triangle.h"

#include <algorithm>
#include <cstdlib>

#include "pc/hardware.h"

namespace render3d {

namespace {

constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint8_t kMapMaskRegister = 0x02;
constexpr uint8_t kAllPlanes = 0x0F;

template <size_t N>
constexpr std::array<uint8_t, N> ShortTable(int pixelsPerUnit, bool counts) {
  std::array<uint8_t, N> table{};
  for (int n = 1; n <= pixelsPerUnit; ++n) {
    for (int b = 0; b < pixelsPerUnit; ++b) {
      const int last = std::min(b + n - 1, pixelsPerUnit - 1);
      int value = 0;
      if (counts) {
        value = last - b + 1;
      } else {
        for (int j = b; j <= last; ++j) {
          // Planar pixel j is bit 7 - j; unchained pixel j is plane j.
          value |= pixelsPerUnit == 8 ? 0x80 >> j : 1 << j;
        }
      }
      table[(n - 1) * pixelsPerUnit + b] = static_cast<uint8_t>(value);
    }
  }
  return table;
}

// The screen-space sort key and its x.
struct Corner {
  int16_t x;
  int16_t y;
};

// x of an edge on a row, stepped by one multiplication per row.
class Edge {
 public:
  // slope_ is |dx| / dy in 16.16, rounded by adding a half before the division. end must lie on a
  // later row than start. (10,0) to (13,4) gives 57344, which is 0.875.
  Edge(Corner start, Corner end)
      : xs_(start.x), ys_(start.y), negative_(end.x < start.x),
        slope_((static_cast<uint32_t>(std::abs(end.x - start.x)) * 65536u + 32768u) /
               static_cast<uint32_t>(end.y - start.y)) {}
  int16_t At(int row) const {
    // The step is truncated toward the start corner: on row 2 of that edge q = 114688 >> 16 = 1,
    // so x is 11.
    const uint32_t q = (static_cast<uint32_t>(row - ys_) * slope_) >> 16;
    const uint32_t x = negative_ ? static_cast<uint32_t>(xs_) - q : static_cast<uint32_t>(xs_) + q;
    return static_cast<int16_t>(x);
  }

 private:
  int32_t xs_;
  int32_t ys_;
  bool negative_;
  uint32_t slope_;
};

// Rows first..end, the body at least once (the loop tests at its end).
void ScanPart(const Edge& shortEdge, const Edge& longEdge, int first, int end, SpanTable& spans) {
  int row = first;
  do {
    const int16_t xa = shortEdge.At(row);
    const int16_t xb = longEdge.At(row);
    // A row past 199 goes to slot 200, which is never drawn. This happens when the lower part
    // starts below the screen, because the loop body still runs once.
    const int slot = std::min(row, kSpanRows - 1);
    spans.left[slot] = std::min(xa, xb);
    spans.right[slot] = std::max(xa, xb);
    ++row;
  } while (row <= end);
}

// The clip table; false when nothing of the span is on screen.
bool ClipSpan(int16_t left, int16_t right, int rightLimit, int rightClip, int& from, int& to) {
  // If left is already past rightClip, from exceeds to and the writers' max makes n = 1. For
  // planar, left 319 and right 330 give from 319 and to 317.
  if ((left < 0 && right < 0) || (left >= 320 && right >= 320)) return false;
  if (left < 0) {
    from = 0;
    to = right >= 320 ? 319 : right;
  } else if (right >= rightLimit) {
    from = left;
    to = rightClip;
  } else {
    from = left;
    to = right;
  }
  return true;
}

uint16_t PageOffset(uint16_t pageSegment) {
  // Gives the page's byte offset within segment A000h, modulo 2^16: segment A100h gives 1000h.
  return static_cast<uint16_t>((pageSegment - 0xA000u) * 16u);
}

// Stores that would pass the span's own row are dropped: the extra pixels a
// span covers beyond its end stop at column 319.
class RowWriter {
 public:
  RowWriter(uint16_t pageOffset, uint32_t rowStart, uint32_t rowEnd)
      : page_(pageOffset), rowStart_(rowStart), rowEnd_(rowEnd) {}
  bool Inside(uint32_t unit) const { return unit >= rowStart_ && unit < rowEnd_; }
  void Store(uint32_t unit, uint8_t value) const {
    if (Inside(unit)) hw::VideoWrite(Address(unit), value);
  }
  // A run of equal bytes the widest way: one byte, one word, then doublewords.
  void StoreRun(uint32_t unit, uint32_t count, uint8_t value) const {
    if (!Inside(unit)) return;
    // The count is first cut at the row end. A count of 7 then goes out as a byte, a word and a
    // doubleword.
    count = std::min(count, rowEnd_ - unit);
    if (count & 1) {
      hw::VideoWrite(Address(unit), value);
      unit += 1;
    }
    if (count & 2) {
      hw::VideoWrite16(Address(unit), static_cast<uint16_t>(value * 0x0101u));
      unit += 2;
    }
    for (uint32_t i = 0; i < count / 4; ++i, unit += 4) {
      hw::VideoWrite32(Address(unit), value * 0x01010101u);
    }
  }

 private:
  uint16_t Address(uint32_t unit) const { return static_cast<uint16_t>(page_ + unit); }
  uint16_t page_;
  uint32_t rowStart_;
  uint32_t rowEnd_;
};

// Writes only the data port; the index port must already select the map mask register.
void SetMapMask(uint8_t planes) { hw::Out(kSequencerData, planes); }

}  // namespace

const std::array<uint8_t, 8> planarHeadMask = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
const std::array<uint8_t, 8> planarTailMask = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
const std::array<uint8_t, 64> planarShortMask = ShortTable<64>(8, false);
const std::array<uint8_t, 64> planarShortCount = ShortTable<64>(8, true);
const std::array<uint8_t, 4> unchainedHeadPlanes = {0x0F, 0x0E, 0x0C, 0x08};
const std::array<uint8_t, 4> unchainedTailPlanes = {0x01, 0x03, 0x07, 0x0F};
const std::array<uint8_t, 16> unchainedShortPlanes = ShortTable<16>(4, false);
const std::array<uint8_t, 16> unchainedShortCount = ShortTable<16>(4, true);

bool ScanTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  SpanTable& spans, int& first, int& last) {
  Corner c1{x1, y1}, c2{x2, y2}, c3{x3, y3};
  // Three compare-and-swaps; equal rows are never swapped.
  if (c2.y < c1.y) std::swap(c1, c2);
  if (c3.y < c2.y) std::swap(c2, c3);
  if (c2.y < c1.y) std::swap(c1, c2);

  // Nothing is drawn when the bottom corner is on row 0 or above, or when the top corner is on row
  // 199 or below.
  if (c3.y <= 0 || c1.y >= 199) return false;
  if (c1.y == c3.y) {
    // One row: the corners in the order given, the second one past its end.
    first = last = c1.y;
    spans.left[c1.y] = c1.x;
    spans.right[c1.y] = static_cast<int16_t>(c2.x + 1);
    return true;
  }
  first = std::max<int>(c1.y, 0);
  last = std::min<int>(c3.y, 199);
  const Edge longEdge(c1, c3);
  // Both parts share the long edge c1 -> c3. The row of c2 is written by both, and the lower
  // part's span is the one kept.
  if (c2.y != c1.y) ScanPart(Edge(c1, c2), longEdge, first, std::min<int>(c2.y, 199), spans);
  if (c3.y != c2.y) {
    ScanPart(Edge(c2, c3), longEdge, std::max<int>(c2.y, 0), std::min<int>(c3.y, 199), spans);
  }
  return true;
}

void WritePlanarSpan(uint16_t pageOffset, int row, int16_t left, int16_t right) {
  int from = 0, to = 0;
  if (!ClipSpan(left, right, 320, 317, from, to)) return;
  const int n = std::max(to - from + 1, 1);
  // 320 is a multiple of 8, so at is row * 40 + from / 8 and b is the pixel's position within that
  // byte.
  const uint32_t p = static_cast<uint32_t>(row * 320 + from);
  const uint32_t b = p % 8;
  const uint32_t at = p / 8;
  const RowWriter out(pageOffset, static_cast<uint32_t>(row) * 40, static_cast<uint32_t>(row + 1) * 40);
  if (n > 8) {
    // With b = 0 and n = 9 this stores FFh, no whole bytes and then E0h at at + 1, setting pixels
    // 0 to 10.
    out.Store(at, planarHeadMask[7 - b]);
    const uint32_t m = static_cast<uint32_t>(n) - (7 - b);
    out.StoreRun(at + 1, m / 8, 0xFF);
    out.Store(at + 1 + m / 8, planarTailMask[(p + static_cast<uint32_t>(n) + 1) % 8]);
  } else {
    // With b = 6 and n = 3, mask 03h sets pixels 6 and 7; the count of 2 leaves one pixel over, so
    // C0h is stored in the next byte.
    const uint32_t i = static_cast<uint32_t>(n - 1) * 8 + b;
    out.Store(at, planarShortMask[i]);
    if (n - planarShortCount[i] > 0) {
      out.Store(at + 1, planarTailMask[(p + static_cast<uint32_t>(n)) % 8]);
    }
  }
}

void WriteUnchainedSpan(uint16_t pageOffset, int row, int16_t left, int16_t right,
                        uint8_t colour) {
  int from = 0, to = 0;
  if (!ClipSpan(left, right, 319, 318, from, to)) return;
  const int n = std::max(to - from + 1, 1);
  const uint32_t p = static_cast<uint32_t>(row * 320 + from);
  const uint32_t b = p % 4;
  const uint32_t at = p / 4;
  const RowWriter out(pageOffset, static_cast<uint32_t>(row) * 80, static_cast<uint32_t>(row + 1) * 80);
  const uint8_t tail = unchainedTailPlanes[(p + static_cast<uint32_t>(n)) % 4];
  if (n > 4) {
    // When the head address is outside the row, nothing is stored and the map mask is left
    // unchanged.
    if (!out.Inside(at)) return;
    SetMapMask(unchainedHeadPlanes[b]);
    out.Store(at, colour);
    SetMapMask(kAllPlanes);
    // With b = 1 and n = 10 this stores head planes 0Eh, then one group with all planes, then the
    // tail at at + 2 with planes 0Fh.
    const uint32_t middle = (static_cast<uint32_t>(n) - (4 - b)) / 4;
    out.StoreRun(at + 1, middle, colour);
    if (out.Inside(at + 1 + middle)) {
      SetMapMask(tail);
      out.Store(at + 1 + middle, colour);
    }
  } else {
    const uint32_t i = static_cast<uint32_t>(n - 1) * 4 + b;
    if (!out.Inside(at)) return;
    SetMapMask(unchainedShortPlanes[i]);
    out.Store(at, colour);
    // With b = 2 and n = 3 this stores planes 0Ch at at and 03h at at + 1.
    if (n - unchainedShortCount[i] > 0 && out.Inside(at + 1)) {
      SetMapMask(tail);
      out.Store(at + 1, colour);
    }
  }
}

void FillTrianglePlanar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                        uint8_t planeMask, uint16_t pageSegment) {
  // The register is selected once, and planeMask then applies to every span of this fill.
  hw::Out(kSequencerIndex, kMapMaskRegister);
  SetMapMask(planeMask);
  SpanTable spans;
  int first = 0, last = 0;
  if (ScanTriangle(x1, y1, x2, y2, x3, y3, spans, first, last)) {
    const uint16_t page = PageOffset(pageSegment);
    for (int row = first; row <= last; ++row) {
      WritePlanarSpan(page, row, spans.left[row], spans.right[row]);
    }
  }
  SetMapMask(kAllPlanes);
}

void FillTriangleUnchained(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                           int16_t y3, uint8_t colour, uint16_t pageSegment) {
  hw::Out(kSequencerIndex, kMapMaskRegister);
  SpanTable spans;
  int first = 0, last = 0;
  if (ScanTriangle(x1, y1, x2, y2, x3, y3, spans, first, last)) {
    const uint16_t page = PageOffset(pageSegment);
    for (int row = first; row <= last; ++row) {
      WriteUnchainedSpan(page, row, spans.left[row], spans.right[row], colour);
    }
  }
  SetMapMask(kAllPlanes);
}

}  // namespace render3d
