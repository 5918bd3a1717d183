#include "scenes/raster/heat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "raster_fixture.h"
#include "scenes/scenes.h"

namespace {

using namespace scenes::heat;
using raster_test::SceneMachine;

struct Field {
  std::array<uint8_t, kCells> cells{};
  explicit Field(uint8_t fill) { cells.fill(fill); }
  uint8_t& at(int x, int y) { return cells[y * kWidth + x]; }
};

TEST(HeatTables, SourceNoiseIsHotOrNearlyCold) {
  SceneMachine m;
  hw::Randomize();
  FillSourceNoise();
  int cold = 0;
  for (uint8_t v : sourceNoise) {
    EXPECT_TRUE(v <= 8 || v >= 215) << int{v};
    cold += v <= 8;
  }
  // About 9 in 50 entries are cold; both kinds must occur.
  EXPECT_GT(cold, 20);
  EXPECT_LT(cold, 100);
}

TEST(HeatTables, PhaseTablesFromSixByteReals) {
  BuildPhaseTables();
  const std::array<int16_t, 5> rightFirst = {150, 151, 152, 154, 155};
  const std::array<int16_t, 5> bottomFirst = {170, 170, 170, 170, 169};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rightPhase[i], rightFirst[i]) << i;
    EXPECT_EQ(bottomPhase[i], bottomFirst[i]) << i;
  }
  EXPECT_EQ(rightPhase[52], 150);
  EXPECT_EQ(rightPhase[78], 130);
  EXPECT_EQ(bottomPhase[104], 170);
  // Every source index stays inside the part of sourceNoise that is read.
  for (int i = 0; i < kPhaseEntries; ++i) {
    EXPECT_GE(std::min(rightPhase[i], bottomPhase[i]), 130) << i;
    EXPECT_LE(rightPhase[i] + 49, 219) << i;
    EXPECT_LE(bottomPhase[i] + 79, 249) << i;
  }
}

TEST(HeatPasses, FourColdInputsWrapTo255) {
  Field right(0), bottom(0);
  RightPass(right.cells.data());
  BottomPass(bottom.cells.data());
  // Row 0 of the right pass and every row of the bottom pass had four zero
  // inputs; below row 0 the right pass reads row 0's new 255s.
  EXPECT_EQ(right.at(0, 0), 255);
  EXPECT_EQ(right.at(78, 0), 255);
  EXPECT_EQ(right.at(40, 1), 62);
  EXPECT_EQ(right.at(79, 49), 0);  // never written
  EXPECT_EQ(bottom.at(0, 0), 255);
  EXPECT_EQ(bottom.at(79, 48), 255);
  EXPECT_EQ(bottom.at(40, 49), 0);  // the source row is never written
}

// A uniform field shows the order of the passes: the right pass reads the
// row above as already computed in this pass, the bottom pass reads only
// values from before it; the cells around the field read as 0.
TEST(HeatPasses, UniformFieldSpotValues) {
  struct Case {
    int x, y;
    uint8_t right, bottom;
  };
  const Case cases[] = {
      {0, 0, 74, 99},    // right: the row above row 0 is cold
      {40, 0, 74, 99},
      {79, 0, 92, 99},   // right: written at the start of row 1 from row 0's new column 0
      {40, 1, 92, 99},   // right: (74 + 100 + 100 + 100) / 4 - 1, the new value above
      {40, 2, 97, 99},
      {40, 3, 98, 99},
      {40, 48, 98, 74},  // bottom: the row below row 49 is cold
      {79, 48, 73, 49},  // bottom: also the cell after the field
      {78, 49, 42, 100},
      {79, 49, 100, 100},
      {0, 48, 98, 74},
  };
  Field right(100), bottom(100);
  RightPass(right.cells.data());
  BottomPass(bottom.cells.data());
  for (const Case& c : cases) {
    EXPECT_EQ(right.at(c.x, c.y), c.right) << "right " << c.x << "," << c.y;
    EXPECT_EQ(bottom.at(c.x, c.y), c.bottom) << "bottom " << c.x << "," << c.y;
  }
}

TEST(HeatPasses, MixQuartersTheSumOfShownRowsOnly) {
  struct Case {
    uint8_t right, bottom, mix;
  };
  const Case cases[] = {{255, 255, 127}, {0, 0, 0}, {3, 0, 0}, {3, 1, 1}, {255, 0, 63}, {128, 129, 64}};
  for (const Case& c : cases) {
    Field right(c.right), bottom(c.bottom), mix(200);
    MixFields(right.cells.data(), bottom.cells.data(), mix.cells.data());
    EXPECT_EQ(mix.at(0, 4), c.mix);
    EXPECT_EQ(mix.at(79, 45), c.mix);
    EXPECT_EQ(mix.at(79, 3), 200);  // rows 0..3 and 46..49 are left alone
    EXPECT_EQ(mix.at(0, 46), 200);
  }
}

TEST(HeatSources, PositionsStepAndWrap) {
  Field right(0), bottom(0);
  rightField = right.cells.data();
  bottomField = bottom.cells.data();
  for (int i = 0; i < 301; ++i) sourceNoise[i] = static_cast<uint8_t>(i);
  BuildPhaseTables();
  rightPos = 0;
  bottomPos = 103;
  bottomToggle = 0;

  FeedSources();
  // rightPhase[0] = 150: the first right column is sourceNoise[150..199].
  for (int y = 0; y < kHeight; ++y) EXPECT_EQ(right.at(79, y), 150 + y) << y;
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bottom.at(x, 49), bottomPhase[103] + x) << x;
  EXPECT_EQ(right.at(78, 0), 0);

  // The right source moves every frame, the bottom one after every second.
  const struct {
    int frame;
    uint16_t right, bottom;
  } expected[] = {{1, 1, 103}, {2, 2, 104}, {3, 3, 104}, {4, 4, 0}, {5, 5, 0}, {6, 6, 1}};
  for (const auto& e : expected) {
    if (e.frame > 1) FeedSources();
    EXPECT_EQ(rightPos, e.right) << e.frame;
    EXPECT_EQ(bottomPos, e.bottom) << e.frame;
  }
  for (int frame = 7; frame <= 105; ++frame) FeedSources();
  EXPECT_EQ(rightPos, 0);  // 105 steps wrap from 104 back to 0
  rightField = bottomField = nullptr;
}

// The whole scene: 500 frames, the glow only in the 4x8 blocks of rows 4..45
// and columns 4..75, colours 0..127, the same frames for the same time of day.
TEST(HeatScene, RunsFiveHundredFramesInsideItsFrame) {
  SceneMachine m;
  std::set<uint8_t> colours;
  bool borderClean = true;
  m.sink.onFrame = [&](const pc::Frame& frame) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t c = frame.pixels[y * 320 + x];
        colours.insert(c);
        const bool inside = x >= 16 && x < 304 && y >= 16 && y < 184;
        if (!inside && c != 0) borderClean = false;
      }
    }
  };
  m.Run("heat", scenes::RunHeatScene);

  const pc::TraceEvent* end = m.sink.SceneEnd();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->retraces, 500u);
  EXPECT_TRUE(borderClean);
  EXPECT_LE(*colours.rbegin(), 127);
  EXPECT_GT(colours.size(), 20u);  // a glow, not a flat colour

  const pc::Frame& last = m.sink.last;
  const struct {
    int colour;
    uint8_t r, g, b;
  } palette[] = {{0, 4, 4, 8}, {1, 7, 7, 7}, {64, 11, 23, 17}, {127, 14, 38, 28}, {128, 15, 39, 28}};
  for (const auto& p : palette) {
    EXPECT_EQ(last.palette[p.colour * 3 + 0], p.r) << p.colour;
    EXPECT_EQ(last.palette[p.colour * 3 + 1], p.g) << p.colour;
    EXPECT_EQ(last.palette[p.colour * 3 + 2], p.b) << p.colour;
  }
  // Blocks of 4 pixels by 4 frame rows (8 scan lines).
  for (int y = 16; y < 184; ++y) {
    for (int x = 16; x < 304; ++x) {
      ASSERT_EQ(last.pixels[y * 320 + x], last.pixels[(y & ~3) * 320 + (x & ~3)]) << x << "," << y;
    }
  }
  raster_test::MaybeWriteFrame(last, "heat_last");
  EXPECT_EQ(m.machine().heap().used(), 0u);
}

TEST(HeatScene, SameTimeOfDaySameFrames) {
  auto lastFrame = [](uint32_t ticks) {
    SceneMachine m(ticks);
    scenes::RunHeatScene();
    return m.sink.last.pixels;
  };
  const auto a = lastFrame(1000);
  EXPECT_EQ(a, lastFrame(1000));
  EXPECT_NE(a, lastFrame(50000));
}

}  // namespace
