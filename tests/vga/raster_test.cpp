// Screen clears, pixels, run-slice lines and rectangle copies.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "pc/hardware.h"
#include "support/test_machine.h"
#include "vga/vga.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// Every test starts in mode 13h. Drawn scans all 64000 screen bytes and returns each nonzero
// position, so lines are drawn in colour 1 and compared as sets of points.
class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override { vga::SetVideoMode(0x13); }
  Points Drawn() {
    Points p;
    for (int i = 0; i < 64000; ++i) {
      if (t.machine->vga().Read(static_cast<uint16_t>(i))) p.insert({i % 320, i / 320});
    }
    return p;
  }
  test::TestMachine t;
};

// A line leaves out one end point. For sloped lines it is the end with the smaller y: (0,0)-(4,2)
// omits (0,0), and (0,10)-(2,0) omits (2,0). For horizontal lines it is the second point: 3 to 0
// omits x 0, and 0 to 3 omits x 3. A single point is drawn.
TEST_F(RasterTest, DrawLineCoversExactlyTheListedPixels) {
  const struct {
    int x1, y1, x2, y2;
    Points expected;
  } cases[] = {
      {10, 20, 10, 20, {{10, 20}}},
      {0, 0, 4, 2, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
      {0, 10, 2, 0, {{0, 10}, {0, 9}, {0, 8}, {0, 7}, {0, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}}},
      {3, 5, 0, 5, {{3, 5}, {2, 5}, {1, 5}}},
      {0, 5, 3, 5, {{0, 5}, {1, 5}, {2, 5}}},
  };
  for (const auto& c : cases) {
    vga::ClearScreen();
    vga::DrawLine(static_cast<uint16_t>(c.x1), static_cast<uint16_t>(c.y1),
                  static_cast<uint16_t>(c.x2), static_cast<uint16_t>(c.y2), 1);
    EXPECT_EQ(Drawn(), c.expected) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

// Both directions plot y 11 to 20 and omit y 10, whichever end is given first.
TEST_F(RasterTest, VerticalLinesLeaveOutTheUpperEnd) {
  Points expected;
  for (int y = 11; y <= 20; ++y) expected.insert({5, y});
  vga::DrawLine(5, 10, 5, 20, 1);
  EXPECT_EQ(Drawn(), expected);
  vga::ClearScreen();
  vga::DrawLine(5, 20, 5, 10, 1);
  EXPECT_EQ(Drawn(), expected);
}

// Because the far end is left out, ending at column 320 gives all 320 pixels of the row, while
// ending at 319 leaves out (319, 7).
TEST_F(RasterTest, HorizontalLineToColumn320FillsTheRow) {
  vga::DrawLine(0, 7, 320, 7, 1);
  EXPECT_EQ(Drawn().size(), 320u);
  vga::ClearScreen();
  vga::DrawLine(0, 7, 319, 7, 1);
  const Points p = Drawn();
  EXPECT_EQ(p.size(), 319u);
  EXPECT_FALSE(p.count({319, 7}));
}

// From y 150 up to y 10, the line covers rows 11 to 150, which is 140 rows. A line with dx under
// 140 is steep and must touch each of those rows.
TEST_F(RasterTest, LinesClimbExactlyDyRows) {
  for (int x2 : {1, 7, 33, 250}) {
    vga::ClearScreen();
    vga::DrawLine(0, 150, static_cast<uint16_t>(x2), 10, 1);
    std::set<int> rows;
    for (const auto& [x, y] : Drawn()) rows.insert(y);
    EXPECT_EQ(*rows.rbegin(), 150);
    if (x2 < 140) {
      EXPECT_EQ(rows.size(), 140u) << x2;  // steep: every row gets pixels
    }
    EXPECT_GT(*rows.begin(), 10);
  }
}

// The arguments are the source corners, the destination's top-left corner, then the source and
// destination buffers: a[4 * 320 + 3] lands at b[11 * 320 + 10]. A null buffer means the screen.
TEST_F(RasterTest, CopyRectBetweenBuffersAndScreen) {
  std::vector<uint8_t> a(64000), b(64000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 + 1);
  vga::CopyRect(3, 4, 3, 4, 10, 11, a.data(), b.data());
  EXPECT_EQ(b[11 * 320 + 10], a[4 * 320 + 3]);
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 63999);
  vga::CopyRect(0, 99, 319, 99, 0, 99, a.data(), nullptr);  // one picture row to the screen
  for (int x = 0; x < 320; ++x) ASSERT_EQ(t.machine->vga().Read(static_cast<uint16_t>(99 * 320 + x)), a[99 * 320 + x]);
  vga::CopyRect(0, 99, 9, 99, 0, 0, nullptr, b.data());
  EXPECT_EQ(b[5], a[99 * 320 + 5]);
}

// Source rows 0 to 5 placed at row 197 would span rows 197 to 202. Only rows 197 to 199 are
// written, so the 16 guard bytes past the buffer stay 0.
TEST_F(RasterTest, CopyRectNeverWritesPastABuffer) {
  std::vector<uint8_t> a(64000, 1), b(64000 + 16, 0);
  vga::CopyRect(0, 0, 319, 5, 10, 197, a.data(), b.data());  // rows 200.. would overflow
  EXPECT_EQ(std::count(b.begin() + 64000, b.end(), 0), 16);
  EXPECT_EQ(b[199 * 320 + 10], 1);
  EXPECT_EQ(b[63999], 1);  // the last row is cut at the buffer's end
}

// Row 205 gives offset 205 * 320 = 65600, which wraps modulo 65536 to 64.
TEST_F(RasterTest, ClearsAndPixelsWrapInsideTheSegment) {
  vga::PutPixel(0, 205, 4);  // 65600 wraps to 64
  EXPECT_EQ(t.machine->vga().Read(64), 4);
  std::vector<uint8_t> buf(64000, 9);
  vga::ClearBuffer(buf.data());
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0), 64000);
  vga::ClearScreen();
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
