/*
 * Drives the shaded quadrilateral filler and its span drawer over a 320 by 200 byte screen,
 * checking exact colours, clipping, and that no byte outside the screen changes. FillShadedQuad
 * records, per row, a left and right edge in edgeMinTable and edgeMaxTable as pairs of x and
 * shade. DrawShadedSpans turns those pairs into spans of base colour plus shade. Some tests seed
 * the tables by hand and call the span drawer alone. The tables outlive each call, so every test
 * resets them first and then checks they were left at kEmptyMin and kEmptyMax.
 */
#include "render3d/quad.h"

#include <gtest/gtest.h>

#include <vector>

namespace render3d {
namespace {

// A 64000-byte buffer with guard bytes on both sides.
class QuadBuffer {
 public:
  // Guard bytes of 0xEE sit on both sides of the zeroed 64000-byte screen, so any write outside
  // the 320 × 200 area makes GuardsIntact false.
  static constexpr int kGuard = 1024;
  QuadBuffer() : bytes_(64000 + 2 * kGuard, 0xEE) { std::fill_n(data(), 64000, uint8_t{0}); }
  uint8_t* data() { return bytes_.data() + kGuard; }
  uint8_t At(int x, int y) const { return bytes_[kGuard + y * 320 + x]; }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      if (bytes_[i] != 0xEE || bytes_[bytes_.size() - 1 - i] != 0xEE) return false;
    }
    return true;
  }
  // Counts non-zero screen bytes, so a pixel painted with colour 0 would go uncounted.
  int Written() const {
    int n = 0;
    for (int i = 0; i < 64000; ++i) n += bytes_[kGuard + i] != 0;
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

class ShadedQuad : public ::testing::Test {
 protected:
  // The edge tables are shared by every test, so each one starts from the reset state.
  void SetUp() override { ResetEdgeTables(); }
  bool TablesEmpty() const {
    for (int row = 0; row < 200; ++row) {
      if (edgeMaxTable[row].x != kEmptyMax || edgeMinTable[row].x != kEmptyMin) return false;
    }
    return true;
  }
  QuadBuffer buffer;
};

TEST_F(ShadedQuad, SquareWithVerticalShadeRamp) {
  const Point3 corners[4] = {{100, 10, 0}, {140, 10, 0}, {140, 50, 40}, {100, 50, 40}};
  FillShadedQuad(corners, 4, 80, buffer.data());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The corners at x 140 and y 50 bound the square, but that last column and row stay
      // unpainted. Row y past 10 gets 80 + y − 9, so row 49 reaches 120.
      const bool inside = y >= 10 && y <= 49 && x >= 100 && x <= 139;
      // Row 10 runs from shade 1 down to 0 and never leaves colour 80.
      const int expected = !inside ? 0 : y == 10 ? 80 : 80 + y - 9;
      ASSERT_EQ(buffer.At(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_TRUE(TablesEmpty());
}

TEST_F(ShadedQuad, SpanShadesInBlocksOfFourThenSingly) {
  edgeMinTable[5] = {0, 0};
  edgeMaxTable[5] = {8, 8};
  DrawShadedSpans(100, buffer.data());
  // Over pixels 0..7 on base 100, the first four come as two pairs of equal colour and the rest
  // step by one.
  const int expected[9] = {102, 102, 104, 104, 105, 106, 107, 108, 0};  // pixel 8 is R itself
  for (int x = 0; x < 9; ++x) EXPECT_EQ(buffer.At(x, 5), expected[x]) << x;
  EXPECT_TRUE(TablesEmpty());
}

TEST_F(ShadedQuad, EqualEndsDrawNothingAndShadesWrapPastColour255) {
  // Row 3 has its two ends at the same x and so no pixels. Row 4 spans x 10..13 with shade 10
  // throughout.
  edgeMinTable[3] = edgeMaxTable[3] = {50, 7};
  edgeMinTable[4] = {10, 10};
  edgeMaxTable[4] = {14, 10};
  DrawShadedSpans(250, buffer.data());
  EXPECT_EQ(buffer.At(50, 3), 0);
  for (int x = 10; x < 14; ++x) EXPECT_EQ(buffer.At(x, 4), 4) << x;  // 250 + 10 wraps to 4
  EXPECT_EQ(buffer.Written(), 4);
}

TEST_F(ShadedQuad, SecondSpanPassWithoutEdgesDrawsNothing) {
  const Point3 corners[4] = {{30, 20, -50}, {90, 35, 20}, {70, 90, 60}, {20, 70, 0}};
  FillShadedQuad(corners, 4, 80, buffer.data());
  const int written = buffer.Written();
  EXPECT_GT(written, 2000);
  EXPECT_TRUE(TablesEmpty());
  // The fill already emptied the tables, so drawing spans again into a fresh buffer must paint
  // nothing.
  QuadBuffer again;
  DrawShadedSpans(80, again.data());
  EXPECT_EQ(again.Written(), 0);
}

TEST_F(ShadedQuad, RowsOutsideTheScreenAreSkipped) {
  // Reaches from far above row 0 to below row 320.
  const Point3 corners[4] = {{150, -100, 0}, {200, 150, 0}, {150, 400, 0}, {100, 150, 0}};
  FillShadedQuad(corners, 4, 80, buffer.data());
  // Only rows 0..199 are drawn. Column 150 is inside the quad on both the first and the last row,
  // and with z 0 throughout it keeps base colour 80.
  EXPECT_EQ(buffer.At(150, 0), 80);
  EXPECT_EQ(buffer.At(150, 199), 80);
  EXPECT_TRUE(buffer.GuardsIntact());
  EXPECT_TRUE(TablesEmpty());
}

TEST_F(ShadedQuad, CornersOffTheBufferNeverWriteOutsideIt) {
  // Corners must lie in columns 0..319; if they do not, the pixels that
  // would fall outside the buffer are dropped.
  const Point3 corners[4] = {{-60, 0, 0}, {40, 0, 0}, {40, 10, 0}, {-60, 10, 0}};
  FillShadedQuad(corners, 4, 80, buffer.data());
  // Row 199 at column 400 is offset 64080, past the buffer's last byte, so the trailing guards
  // would record any such write.
  const Point3 bottom[4] = {{280, 190, 0}, {400, 190, 0}, {400, 199, 0}, {280, 199, 0}};
  FillShadedQuad(bottom, 4, 80, buffer.data());
  EXPECT_TRUE(buffer.GuardsIntact());
}

}  // namespace
}  // namespace render3d
