#include "scenes/vector/cubes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "music/music.h"
#include "pc/hardware.h"
#include "render3d/vector_machine.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"
#include "vga/vga.h"

namespace scenes::cubes {
namespace {

TEST(CubeTables, BobTableFaceListAndShades) {
  BuildBobTable();
  const int first[] = {2, 4, 6, 8, 10};
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(bobTable[i], first[i]) << i;
  EXPECT_EQ(bobTable[100], 130);
  EXPECT_EQ(bobTable[200], 0);
  EXPECT_EQ(bobTable[300], -130);
  EXPECT_EQ(bobTable[399], -4);

  struct BobCase {
    uint32_t t;
    uint16_t index;
  };
  for (const BobCase c : {BobCase{1, 1}, {2, 1}, {3, 2}, {799, 0}, {800, 0}, {801, 1}}) {
    EXPECT_EQ(BobIndex(c.t), c.index) << c.t;
  }

  BuildCubeFaceList();
  for (const render3d::Point3& p : cubeFaceList) {
    for (int16_t v : {p.x, p.y, p.z}) EXPECT_EQ(std::abs(v), 68);
  }
  // Face 0 is (0, 1, 2, 3): (-68, -68), (68, -68), (68, 68) faces the viewer.
  EXPECT_EQ(cubeFaceList[0], (render3d::Point3{-68, -68, -68}));
  EXPECT_EQ(cubeFaceList[2], (render3d::Point3{68, 68, -68}));

  struct ShadeCase {
    int16_t z, first, second;
  };
  for (const ShadeCase c : {ShadeCase{-5, 3, 15}, {5, -3, 5}, {0, 0, 10}, {-4, 2, 14}, {119, -60, -109}}) {
    EXPECT_EQ(FirstCubeShade(c.z), c.first) << c.z;
    EXPECT_EQ(SecondCubeShade(c.z), c.second) << c.z;
  }
}

TEST(CubeTables, PaletteRampOnTheHandedOverColour) {
  vector_test::VectorMachine vm;
  vga::SetVideoMode(0x13);
  scenes::baseColour = {10, 20, 0};
  SetCubePalette();
  struct Case {
    uint8_t colour, red, green, blue;
  };
  // Red + round(i / 6.8), the blue byte as green, the green byte + 10 as blue.
  for (const Case c : {Case{1, 10, 0, 30}, {17, 13, 0, 30}, {51, 18, 0, 30}, {255, 48, 0, 30}}) {
    uint8_t r = 0, g = 0, b = 0;
    vga::GetPaletteEntry(c.colour, r, g, b);
    EXPECT_EQ(r, c.red) << int{c.colour};
    EXPECT_EQ(g, c.green);
    EXPECT_EQ(b, c.blue);
  }
  uint8_t r = 0, g = 0, b = 0;
  vga::GetPaletteEntry(0, r, g, b);
  EXPECT_EQ(r, 0);  // colour 0 keeps what the mode set left
  // Components above 63 are sent as they are; the DAC keeps 6 bits.
  scenes::baseColour = {40, 60, 0};
  SetCubePalette();
  vga::GetPaletteEntry(255, r, g, b);
  EXPECT_EQ(r, (40 + 38) & 63);
  EXPECT_EQ(b, (60 + 10) & 63);
  scenes::baseColour = {};
}

TEST(CubeScene, WithoutTimerTicksRunsExactly1271Frames) {
  vector_test::VectorMachine vm;
  vm.sink.keep = false;
  vga::SetVideoMode(0x13);
  music::tickCounter = 0;
  // Some frame in the middle of the run, to look at.
  pc::Frame middle;
  uint64_t shown = 0;
  vm.sink.onRetrace = [&](const pc::Frame& frame) {
    if (++shown == 400) middle = frame;
  };
  hw::MarkSceneStart("cubes");
  scenes::RunCubeScene();
  hw::MarkSceneEnd("cubes");
  EXPECT_EQ(music::tickCounter, 1271u);
  EXPECT_EQ(vm.sink.trace.back().retraces, 0u);
  std::printf("cube scene: 1271 frames drawn over %llu displayed frames\n",
              static_cast<unsigned long long>(shown));

  // The cubes are only ever shown in the merge window.
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = middle.pixels[y * 320 + x];
      if (x < 40 || x >= 280 || y == 199) {
        ASSERT_EQ(v, 0) << x << "," << y;
      }
      lit += v != 0;
    }
  }
  EXPECT_GT(lit, 5000);
  // At the end both cubes have fallen out below: the last merge is empty.
  for (uint16_t i = 0; i < 64000; ++i) ASSERT_EQ(vm.vga().plane(i & 3, static_cast<uint16_t>(i & ~3u)), 0) << i;
  music::tickCounter = 0;
}

}  // namespace
}  // namespace scenes::cubes
