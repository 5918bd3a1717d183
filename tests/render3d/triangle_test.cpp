/*
 * Tests the triangle fill and its span writers in two VGA layouts: 16-colour planar mode 0Dh,
 * where a covered pixel has its bit set in plane 3, and unchained mode 13h, where a covered pixel
 * holds colour 7. Each test builds a fresh emulated machine through a Screen subclass, draws, and
 * then reads the planes back through Covered as '#'/'.' strings or column lists. Span tests write
 * the sequencer map-mask register themselves before calling a span writer. Full fills are checked
 * to leave that register at 0Fh.
 */
#include "render3d/triangle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render3d/vector_machine.h"
#include "vga/vga.h"

namespace render3d {
namespace {

// The page is a segment. DrawsIntoTheGivenPage passes 0xA000 + 1000, which is 1000 * 16 = 16000
// bytes further into each plane.
constexpr uint16_t kPage0 = 0xA000;

// Columns of one row that a fill covered, as a string of '#' and '.'.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual bool Covered(int x, int y) const = 0;
  // Both ends are inclusive, so the defaults give a 320-character string for the whole row.
  std::string Row(int y, int from = 0, int to = 319) const {
    std::string s;
    for (int x = from; x <= to; ++x) s += Covered(x, y) ? '#' : '.';
    return s;
  }
  // Columns come out in ascending x, so tests can compare them with expected ranges, and an empty
  // vector means nothing was drawn on the row.
  std::vector<int> Columns(int y) const {
    std::vector<int> xs;
    for (int x = 0; x < 320; ++x) {
      if (Covered(x, y)) xs.push_back(x);
    }
    return xs;
  }
  bool RowEmpty(int y) const { return Columns(y).empty(); }
};

// 16-colour planar layout: covered pixels have the bit set in plane 3.
class PlanarScreen : public Screen {
 public:
  PlanarScreen() { vga::SetVideoMode(0x0D); }
  bool Covered(int x, int y) const override {
    // Mode 0Dh rows are 40 bytes (320 / 8), and bit 7 is the leftmost pixel of a byte. For
    // example, (10, 1) is byte 41, bit 5.
    return (m.vga().plane(3, static_cast<uint16_t>(y * 40 + x / 8)) >> (7 - x % 8)) & 1;
  }
  void Fill(int x1, int y1, int x2, int y2, int x3, int y3) {
    FillTrianglePlanar(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                       static_cast<int16_t>(y2), static_cast<int16_t>(x3), static_cast<int16_t>(y3),
                       0x08, kPage0);
  }
  // It is mutable because Covered is const but reads the planes through the non-const vga()
  // accessor.
  mutable vector_test::VectorMachine m;
};

// Unchained layout: covered pixels hold colour 7.
class UnchainedScreen : public Screen {
 public:
  UnchainedScreen() {
    vga::SetVideoMode(0x13);
    vga::SetUnchainedMode();
  }
  bool Covered(int x, int y) const override {
    // Pixel x lives in plane x % 4 at byte y * 80 + x / 4. For example, (49, 30) is plane 1, byte
    // 2412.
    return m.vga().plane(x % 4, static_cast<uint16_t>(y * 80 + x / 4)) == 7;
  }
  void Fill(int x1, int y1, int x2, int y2, int x3, int y3) {
    FillTriangleUnchained(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                          static_cast<int16_t>(x2), static_cast<int16_t>(y2),
                          static_cast<int16_t>(x3), static_cast<int16_t>(y3), 7, kPage0);
  }
  mutable vector_test::VectorMachine m;
};

// This writes index 2 (map mask) to the sequencer address port 3C4h, then the plane bits to data
// port 3C5h.
void SelectMapMask(uint8_t planes) {
  hw::Out(0x3C4, 2);
  hw::Out(0x3C5, planes);
}

TEST(TriangleMasks, TablesAsListed) {
  // The planar tables are indexed by (pixel count - 1) * 8 + starting pixel. For example, [2 * 8 +
  // 3] is three pixels from pixel 3, bits 4, 3 and 2, which gives 1Ch.
  EXPECT_EQ(planarShortMask[0], 0x80);
  EXPECT_EQ(planarShortMask[7], 0x01);
  EXPECT_EQ(planarShortMask[7 * 8 + 0], 0xFF);
  EXPECT_EQ(planarShortMask[1 * 8 + 7], 0x01);  // two pixels from pixel 7: only one fits
  EXPECT_EQ(planarShortMask[2 * 8 + 3], 0x1C);
  EXPECT_EQ(planarShortCount[1 * 8 + 7], 1);
  // Eight pixels from pixel 3 leave only five inside the byte.
  EXPECT_EQ(planarShortCount[7 * 8 + 3], 5);
  // The unchained tables are indexed by (count - 1) * 4 + starting plane. For example, index 7 is
  // two pixels from plane 3, so only plane 3 (08h) and a count of 1.
  const std::array<uint8_t, 16> planes = {0x01, 0x02, 0x04, 0x08, 0x03, 0x06, 0x0C, 0x08,
                                          0x07, 0x0E, 0x0C, 0x08, 0x0F, 0x0E, 0x0C, 0x08};
  const std::array<uint8_t, 16> counts = {1, 1, 1, 1, 2, 2, 2, 1, 3, 3, 2, 1, 4, 3, 2, 1};
  EXPECT_EQ(unchainedShortPlanes, planes);
  EXPECT_EQ(unchainedShortCount, counts);
}

// The triangles the fills reject outright, whatever the layout.
TEST(TriangleFill, RejectsTrianglesEndingOnRowZeroOrStartingOnRow199) {
  struct Case {
    int x1, y1, x2, y2, x3, y3;
  };
  // The first and third cases have no corner below row 0, and the second has none above row 199.
  const Case cases[] = {{10, -5, 20, 0, 0, 0}, {5, 199, 6, 250, 7, 300}, {0, 0, 300, 0, 150, -90}};
  for (const Case& c : cases) {
    PlanarScreen planar;
    planar.Fill(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
    UnchainedScreen unchained;
    unchained.Fill(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
    for (int y = 0; y < 200; ++y) {
      ASSERT_TRUE(planar.RowEmpty(y)) << c.y1 << " row " << y;
      ASSERT_TRUE(unchained.RowEmpty(y)) << c.y1 << " row " << y;
    }
    EXPECT_EQ(planar.m.vga().sequencer(2), 0x0F);
    EXPECT_EQ(unchained.m.vga().sequencer(2), 0x0F);
  }
}

TEST(TriangleFill, TriangleEndingBelowRowZeroIsDrawnFromRowZero) {
  UnchainedScreen s;
  // Rows are covered from the top corner's row down to the bottom corner's row inclusive: 0 to 50
  // here.
  s.Fill(10, 0, 20, 50, 0, 50);
  EXPECT_FALSE(s.RowEmpty(0));
  EXPECT_FALSE(s.RowEmpty(50));
  EXPECT_TRUE(s.RowEmpty(51));
}

// A small right triangle: spans 0..r on rows 0..8, and what each writer adds
// past the end of a span.
TEST(TriangleFill, SmallTriangleCoverageInBothLayouts) {
  PlanarScreen planar;
  planar.Fill(0, 0, 8, 8, 0, 8);
  UnchainedScreen unchained;
  unchained.Fill(0, 0, 8, 8, 0, 8);
  for (int r = 0; r <= 8; ++r) {
    // Planar: exact inside one byte; a span of 9 covers two more.
    const int planarEnd = r <= 7 ? r : r + 2;
    // Unchained: exact inside one group of four, one more otherwise.
    const int unchainedEnd = r <= 3 ? r : r + 1;
    // At r = 8 the planar row covers columns 0 to 10 (eleven '#'), and the unchained row covers 0
    // to 9.
    EXPECT_EQ(planar.Row(r, 0, 15), std::string(planarEnd + 1, '#') + std::string(15 - planarEnd, '.'))
        << "row " << r;
    EXPECT_EQ(unchained.Row(r, 0, 15),
              std::string(unchainedEnd + 1, '#') + std::string(15 - unchainedEnd, '.'))
        << "row " << r;
  }
  EXPECT_TRUE(planar.RowEmpty(9));
  EXPECT_TRUE(unchained.RowEmpty(9));
  EXPECT_EQ(planar.m.vga().sequencer(2), 0x0F);
  EXPECT_EQ(unchained.m.vga().sequencer(2), 0x0F);
}

TEST(TriangleFill, SingleRowSpansKeepTheCornerOrder) {
  struct Case {
    int x1, x2, x3;
    // These are inclusive column ranges expected on row 100 for each layout.
    int planarFrom, planarTo, unchainedFrom, unchainedTo;
  };
  const Case cases[] = {
      {40, 60, 50, 40, 63, 40, 62},  // span 40..61
      {60, 40, 50, 60, 60, 60, 60},  // left 60, right 41: one pixel
  };
  for (const Case& c : cases) {
    PlanarScreen planar;
    planar.Fill(c.x1, 100, c.x2, 100, c.x3, 100);
    UnchainedScreen unchained;
    unchained.Fill(c.x1, 100, c.x2, 100, c.x3, 100);
    std::vector<int> planarExpected, unchainedExpected;
    for (int x = c.planarFrom; x <= c.planarTo; ++x) planarExpected.push_back(x);
    for (int x = c.unchainedFrom; x <= c.unchainedTo; ++x) unchainedExpected.push_back(x);
    EXPECT_EQ(planar.Columns(100), planarExpected) << c.x1;
    EXPECT_EQ(unchained.Columns(100), unchainedExpected) << c.x1;
    for (int y : {99, 101}) {
      EXPECT_TRUE(planar.RowEmpty(y));
      EXPECT_TRUE(unchained.RowEmpty(y));
    }
  }
}

TEST(PlanarSpan, BytesStoredForShortAndLongSpans) {
  struct Case {
    int16_t left, right;
    std::array<uint8_t, 3> bytes;  // FFh where nothing is stored
  };
  const Case cases[] = {
      {0, 8, {0xFF, 0xE0, 0xFF}},   // 9 pixels from 0: columns 0..10
      {6, 9, {0x03, 0xE0, 0xFF}},   // 4 pixels from 6: columns 6..10
      {2, 4, {0x38, 0xFF, 0xFF}},   // inside one byte: exact
      {3, 20, {0x1F, 0xFF, 0xFE}},  // 18 pixels from 3: columns 3..22
  };
  for (const Case& c : cases) {
    vector_test::VectorMachine m;
    vga::SetVideoMode(0x0D);
    SelectMapMask(0x08);
    // Bits already set in the chosen plane are cleared where the span's
    // bytes are stored; the other planes keep theirs.
    for (uint16_t i = 0; i < 3; ++i) {
      m.vga().Write(i, 0xFF);
    }
    SelectMapMask(0x01);
    // Plane 0 is filled with AAh so the test can show that a span masked to plane 3 leaves it
    // alone.
    for (uint16_t i = 0; i < 3; ++i) m.vga().Write(i, 0xAA);
    SelectMapMask(0x08);
    WritePlanarSpan(0, 0, c.left, c.right);
    for (uint16_t i = 0; i < 3; ++i) {
      EXPECT_EQ(m.vga().plane(3, i), c.bytes[i]) << c.left << ".." << c.right << " byte " << i;
    }
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(m.vga().plane(0, i), 0xAA);
  }
}

// Clipping, and the extra pixels that stop at column 319 of the span's row.
TEST(SpanClipping, BothLayoutsStayInsideTheirRow) {
  struct Case {
    int16_t left, right;
    int planarFrom, planarTo, unchainedFrom, unchainedTo;  // -1: nothing
  };
  const Case cases[] = {
      {-20, 400, 0, 319, 0, 319},
      {-30, -1, -1, -1, -1, -1},
      {320, 500, -1, -1, -1, -1},
      {-20, 100, 0, 102, 0, 101},
      {300, 330, 300, 319, 300, 319},
      {300, 318, 300, 319, 300, 319},
      {300, 319, 300, 319, 300, 319},
      {316, 319, 316, 319, 316, 318},  // unchained: clipped to 318, one group
  };
  for (const Case& c : cases) {
    PlanarScreen planar;
    SelectMapMask(0x08);
    WritePlanarSpan(0, 50, c.left, c.right);
    UnchainedScreen unchained;
    // Unlike the planar case, only the sequencer index is written here; no mask value is sent to
    // 3C5h.
    hw::Out(0x3C4, 2);
    WriteUnchainedSpan(0, 50, c.left, c.right, 7);
    std::vector<int> planarExpected, unchainedExpected;
    // The planarFrom >= 0 condition turns the -1 sentinel into an empty expected list.
    for (int x = c.planarFrom; c.planarFrom >= 0 && x <= c.planarTo; ++x) planarExpected.push_back(x);
    for (int x = c.unchainedFrom; c.unchainedFrom >= 0 && x <= c.unchainedTo; ++x) {
      unchainedExpected.push_back(x);
    }
    EXPECT_EQ(planar.Columns(50), planarExpected) << c.left << ".." << c.right;
    EXPECT_EQ(unchained.Columns(50), unchainedExpected) << c.left << ".." << c.right;
    EXPECT_TRUE(planar.RowEmpty(51)) << c.left << ".." << c.right;
    EXPECT_TRUE(unchained.RowEmpty(51)) << c.left << ".." << c.right;
  }
}

TEST(UnchainedSpan, FivePixelsFromColumnZeroCoverSix) {
  UnchainedScreen s;
  hw::Out(0x3C4, 2);
  WriteUnchainedSpan(0, 0, 0, 4, 7);
  // Columns 0 to 3 fill one group of four, and the fifth pixel brings one extra, so columns 0 to 5
  // are covered.
  EXPECT_EQ(s.Row(0, 0, 9), "######....");
}

TEST(TriangleFill, DrawsIntoTheGivenPage) {
  UnchainedScreen s;
  FillTriangleUnchained(0, 10, 100, 10, 50, 60, 7, 0xA000 + 1000);
  // The visible page at 0xA000 must stay untouched when another page is given.
  for (int y = 0; y < 200; ++y) ASSERT_TRUE(s.RowEmpty(y));
  // Page 1 starts 16000 bytes in. (49, 30) lies inside the triangle and maps to plane 49 % 4 = 1,
  // byte 30 * 80 + 49 / 4 = 2412.
  EXPECT_EQ(s.m.vga().plane(1, 16000 + 30 * 80 + 12), 7);  // (49, 30) on page 1
}

}  // namespace
}  // namespace render3d
