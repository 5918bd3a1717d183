#include "scenes/vector/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pc/hardware.h"
#include "render3d/vector_machine.h"
#include "scenes/scenes.h"

namespace scenes::grid {
namespace {

TEST(GridTables, ZoomAndWobbleEntries) {
  BuildWaveTables();
  const int zoom[] = {164, 167, 171, 175, 178, 182, 186, 189, 193, 196};
  const int wobble[] = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3};
  for (size_t i = 0; i < std::size(zoom); ++i) EXPECT_EQ(zoomIndexTable[i], zoom[i]) << i;
  for (size_t i = 0; i < std::size(wobble); ++i) EXPECT_EQ(wobbleTable[i], wobble[i]) << i;
  EXPECT_EQ(zoomIndexTable[128], 159);
  EXPECT_EQ(zoomIndexTable[138], 123);
  EXPECT_EQ(zoomIndexTable[148], 89);
  EXPECT_EQ(zoomIndexTable[511], 150);
  for (int i = 0; i < 512; ++i) {
    ASSERT_GE(zoomIndexTable[i], 10);
    ASSERT_LE(zoomIndexTable[i], 310);
    ASSERT_LE(std::abs(wobbleTable[i]), 20);
  }
}

// (2c - centre2) (10 + k) / 20 is the exact decimal product (c - centre) x
// (1 + k/10). Where it is a half, the 6-byte real zoom factor decides: just
// below the decimal value on levels 13..83 (towards zero), at or above it on
// levels 0..12 and 85..320 (away from zero). Level 84 goes both ways.
int ExactRound(int c, int centre2, int level) {
  const int numerator = (2 * c - centre2) * (10 + level);
  const int whole = numerator / 20;  // towards zero
  const int rest = numerator % 20;
  if (std::abs(rest) < 10) return whole;
  if (std::abs(rest) > 10) return whole + (numerator < 0 ? -1 : 1);
  const bool towardsZero = level >= 13 && level <= 83;
  return towardsZero ? whole : whole + (numerator < 0 ? -1 : 1);
}

struct GridLevels {
  std::vector<uint8_t> dots = std::vector<uint8_t>(kBlockBytes, 0);
  std::vector<uint8_t> marks = std::vector<uint8_t>(kBlockBytes, 0);
  bool Dot(int level, int x) const { return (dots[level * 40 + x / 8] >> (7 - x % 8)) & 1; }
};

GridLevels Build() {
  BuildWaveTables();
  GridLevels g;
  BuildGridLevels(g.dots.data(), g.marks.data());
  return g;
}

TEST(GridTables, DotsAndMarksFollowTheSixByteRealZoomFactors) {
  const GridLevels g = Build();
  int halfwayDots = 0;  // products that are exact halves in decimal
  for (int k = 0; k < kDotLevels; ++k) {
    if (k == 84) continue;
    std::vector<uint8_t> dots(40, 0), marks(200, 0);
    for (int c = 0; c <= 320; ++c) {
      const int x = 160 + ExactRound(c, 321, k) + wobbleTable[(5 * c) % 512];
      if (x >= 1 && x <= 319) dots[x / 8] = static_cast<uint8_t>(dots[x / 8] | (0x80 >> (x % 8)));
      halfwayDots += std::abs((2 * c - 321) * (10 + k) % 20) == 10;
    }
    for (int c = 0; c <= 200; ++c) {
      const int y = 100 + ExactRound(c, 201, k) + wobbleTable[(5 * c) % 512];
      if (y >= 1 && y <= 199) marks[y] = 1;
      if (k < kMarkLevels) halfwayDots += std::abs((2 * c - 201) * (10 + k) % 20) == 10;
    }
    ASSERT_TRUE(std::equal(dots.begin(), dots.end(), g.dots.begin() + k * 40)) << "level " << k;
    if (k < kMarkLevels) {
      ASSERT_TRUE(std::equal(marks.begin(), marks.end(), g.marks.begin() + k * 200))
          << "level " << k;
    }
  }
  // About 15,500 products lie on a half; the reference above rounds them.
  EXPECT_GT(halfwayDots, 15000);
  // Nothing of level 320 lands in the row marks' block.
  EXPECT_EQ(g.marks.size(), 64000u);
}

TEST(GridTables, HalfwayProductsRoundAsTheSixByteZoomFactorSays) {
  BuildWaveTables();
  // Level 20, s just below 3.0: (0 - 160.5) x s rounds to -481, not -482.
  EXPECT_EQ(DotColumn(ZoomFactor(20), 0), 160 - 481 + wobbleTable[0]);
  // Level 40, s just below 5.0: -797.5 rounds to -797.
  EXPECT_EQ(DotColumn(ZoomFactor(40), 1), 160 - 797 + wobbleTable[5]);
  // Level 0 and level 100 (at or above the decimal value): away from zero.
  EXPECT_EQ(DotColumn(ZoomFactor(0), 0), 160 - 161 + wobbleTable[0]);
  EXPECT_EQ(MarkRow(ZoomFactor(100), 0), 100 - 1106 + wobbleTable[0]);  // -100.5 x 11
}

TEST(GridTables, DotsNamedForLevelsZeroAndTwenty) {
  const GridLevels g = Build();
  // Level 0, c = 0..5: x = -1, 1, 4, 6, 8, 10; x = 0 is never set.
  for (int x : {1, 4, 6, 8, 10}) EXPECT_TRUE(g.Dot(0, x)) << x;
  for (int x : {0, 2, 3, 5, 7, 9}) EXPECT_FALSE(g.Dot(0, x)) << x;
  // Level 20 (just below 3.0): c = 160 and 161 give -1.5 and 1.5, which
  // round towards zero: x = 159 + w and 161 + w, not 158 + w and 162 + w.
  const int w160 = wobbleTable[(5 * 160) % 512];
  const int w161 = wobbleTable[(5 * 161) % 512];
  EXPECT_TRUE(g.Dot(20, 159 + w160));
  EXPECT_TRUE(g.Dot(20, 161 + w161));
  EXPECT_FALSE(g.Dot(20, 162 + w161));
}

int PlaneBits(const pc::Frame& frame, int x, int y) {
  const uint8_t index = frame.pixels[y * 320 + x];
  for (int colour = 0; colour < 16; ++colour) {
    if (attributeMap[colour] == index) return colour;
  }
  ADD_FAILURE() << "index " << int{index} << " is no colour of the scene";
  return 0;
}

TEST(GridScene, SixHundredFramesOfThreeGridsAndTheDiamond) {
  vector_test::VectorMachine vm;
  hw::MarkSceneStart("grid");
  scenes::RunGridScene();
  hw::MarkSceneEnd("grid");
  EXPECT_EQ(vm.sink.trace.back().retraces, 600u);
  const GridLevels g = Build();
  const auto& frames = vm.sink.frames;
  ASSERT_GE(frames.size(), 600u);
  const size_t first = frames.size() - 600;

  // Frame 0: the grids at levels 159, 123 and 89.
  const pc::Frame& frame0 = frames[first];
  const int levels[3] = {159, 123, 89};
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool expected = g.marks[levels[plane] * 200 + y] && g.Dot(levels[plane], x);
        ASSERT_EQ((PlaneBits(frame0, x, y) >> plane) & 1, expected ? 1 : 0)
            << "plane " << plane << " at " << x << "," << y;
      }
    }
  }
  // The diamond at angle 4: its left tip (-8, 95) is clipped at column 0.
  EXPECT_EQ(PlaneBits(frame0, 0, 95) & 8, 8);
  EXPECT_EQ(PlaneBits(frame0, 0, 80) & 8, 0);
  EXPECT_EQ(PlaneBits(frame0, 160, 100) & 8, 0);  // the gap between the halves

  // Frame 179 at angle 0: tips at columns -8 and 328, both clipped.
  const pc::Frame& frame179 = frames[first + 179];
  EXPECT_EQ(PlaneBits(frame179, 0, 100) & 8, 8);
  EXPECT_EQ(PlaneBits(frame179, 319, 100) & 8, 8);
  EXPECT_EQ(PlaneBits(frame179, 160, 100) & 8, 0);

  // The palette through the attribute map.
  const pc::Frame& last = frames.back();
  const uint8_t* grid3 = &last.palette[attributeMap[4] * 3];
  EXPECT_EQ(grid3[0], 0);
  EXPECT_EQ(grid3[1], 20);
  EXPECT_EQ(grid3[2], 45);
  const uint8_t* shape = &last.palette[attributeMap[8] * 3];
  EXPECT_EQ(shape[0], 10);
  EXPECT_EQ(vm.vga().mode(), 0x0D);
  EXPECT_EQ(vm.vga().StartAddress(), 0);  // page 0 shows the last frame
}

}  // namespace
}  // namespace scenes::grid
