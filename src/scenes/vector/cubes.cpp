// Two Gouraud-shaded cubes, each drawn into its own buffer and merged on
// screen by the larger palette index. The clock is the player's tick counter,
// which the scene also advances once per frame; the loop never waits for the
// retrace, so the machine's speed sets the frame rate.
#include "scenes/vector/cubes.h"

#include <algorithm>

#include "music/music.h"
#include "pc/hardware.h"
#include "render3d/quad.h"
#include "scenes/scenes.h"
#include "runtime/real48.h"
#include "scenes/shared.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes {

namespace cubes {

std::array<int16_t, kBobEntries> bobTable;
std::array<render3d::Point3, 24> cubeFaceList;

namespace {

using render3d::Point3;

constexpr uint32_t kBufferBytes = 64000;
constexpr uint8_t kFaceBaseColour = 80;
// The merge window: rows 0..198, columns 40..279.
constexpr int kWindowRows = 199;
constexpr int kWindowLeft = 40;
constexpr int kWindowWidth = 240;

constexpr std::array<Point3, 8> cubeCorners = {{{-10, -10, -10},
                                                {10, -10, -10},
                                                {10, 10, -10},
                                                {-10, 10, -10},
                                                {-10, -10, 10},
                                                {10, -10, 10},
                                                {10, 10, 10},
                                                {-10, 10, 10}}};

// Corners clockwise on screen as seen from outside.
constexpr uint8_t cubeFaces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {1, 5, 6, 2},
                                     {4, 0, 3, 7}, {4, 5, 1, 0}, {3, 2, 6, 7}};

uint16_t sceneStart;
int16_t verticalOffset;
bool entryDone;

runtime::RegisterReset reset{[] {
  bobTable = {};
  cubeFaceList = {};
  sceneStart = 0;
  verticalOffset = 0;
  entryDone = false;
}};

int16_t RoundHalf(int16_t z) {
  // round(z / 2), halves away from zero.
  return static_cast<int16_t>(z >= 0 ? (z + 1) / 2 : -((1 - z) / 2));
}

// Turns, projects and shades one cube and fills its visible faces.
void DrawCube(uint16_t a, uint16_t b, uint16_t c, int16_t (*shade)(int16_t), int16_t bob,
              uint8_t* buffer) {
  std::array<Point3, 24> projected;
  render3d::RotateProjectCentred(a % 720, b % 720, c % 720, cubeFaceList.data(),
                                 projected.data(), 24);
  for (Point3& p : projected) {
    p.z = shade(p.z);
    p.y = static_cast<int16_t>(p.y + bob + verticalOffset);
  }
  for (int face = 0; face < 6; ++face) {
    const Point3* q = &projected[face * 4];
    const auto cx = [](int16_t x) { return static_cast<int16_t>(x - 160); };
    const auto cy = [](int16_t y) { return static_cast<int16_t>(y - 100); };
    if (render3d::FaceOrientation(cx(q[0].x), cy(q[0].y), cx(q[1].x), cy(q[1].y), cx(q[2].x),
                                  cy(q[2].y)) > 0) {
      render3d::FillShadedQuad(q, 4, kFaceBaseColour, buffer);
    }
  }
}

// Per pixel the larger index of the two buffers, four pixels per store; then
// the window is cleared in both buffers for the next frame.
void MergeAndClear(uint8_t* first, uint8_t* second) {
  for (int row = 0; row < kWindowRows; ++row) {
    const int start = row * 320 + kWindowLeft;
    for (int x = 0; x < kWindowWidth; x += 4) {
      uint32_t group = 0;
      for (int j = 3; j >= 0; --j) {
        group = (group << 8) | std::max(first[start + x + j], second[start + x + j]);
      }
      hw::VideoWrite32(static_cast<uint16_t>(start + x), group);
    }
  }
  for (int row = 0; row < kWindowRows; ++row) {
    std::fill_n(first + row * 320 + kWindowLeft, kWindowWidth, uint8_t{0});
    std::fill_n(second + row * 320 + kWindowLeft, kWindowWidth, uint8_t{0});
  }
}

}  // namespace

void BuildBobTable() {
  const Real48 step = Real48::Nearest(1.0 / 64.0);
  const Real48 height = Real48::FromInt(130);
  for (int i = 0; i < kBobEntries; ++i) {
    bobTable[i] = static_cast<int16_t>((height * Sin(Real48::FromInt(i + 1) * step)).Round());
  }
}

void BuildCubeFaceList() {
  const Real48 size = Real48::Nearest(6.8);
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      const Point3& c = cubeCorners[cubeFaces[face][corner]];
      const auto scaled = [&](int16_t v) {
        return static_cast<int16_t>((Real48::FromInt(v) * size).Round());
      };
      cubeFaceList[face * 4 + corner] = {scaled(c.x), scaled(c.y), scaled(c.z)};
    }
  }
}

void SetCubePalette() {
  const uint8_t red = scenes::baseColour[0];
  const uint8_t green = scenes::baseColour[1];
  const uint8_t blue = scenes::baseColour[2];
  const Real48 ramp = Real48::Nearest(1.7);
  const Real48 four = Real48::FromInt(4);
  for (int i = 1; i <= 255; ++i) {
    const auto v = static_cast<uint8_t>((Real48::FromInt(i) / ramp / four).Round());
    // The blue byte feeds green and the green byte blue, as handed over.
    vga::SetPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(red + v), blue,
                         static_cast<uint8_t>(green + 10));
  }
}

uint16_t BobIndex(uint32_t t) { return static_cast<uint16_t>(((t + 1) / 2) % 400); }

int16_t FirstCubeShade(int16_t z) { return static_cast<int16_t>(-RoundHalf(z)); }
int16_t SecondCubeShade(int16_t z) { return static_cast<int16_t>(10 - z); }

}  // namespace cubes

void RunCubeScene() {
  using namespace cubes;
  BuildBobTable();
  uint8_t* cubeBuffer1 = hw::GetMem(kBufferBytes);
  uint8_t* cubeBuffer2 = hw::GetMem(kBufferBytes);
  vga::ClearBuffer(cubeBuffer1);
  vga::ClearBuffer(cubeBuffer2);
  BuildCubeFaceList();
  SetCubePalette();
  render3d::ResetEdgeTables();
  sceneStart = static_cast<uint16_t>(music::tickCounter);
  verticalOffset = -250;
  entryDone = false;

  for (;;) {
    // The timer interrupt only runs inside hardware calls, so this
    // increment cannot lose one of its counts.
    music::tickCounter = music::tickCounter + 1;
    const uint32_t t = music::tickCounter;
    const auto t16 = static_cast<uint16_t>(t);
    const auto t2 = static_cast<uint16_t>(2 * t);
    const auto t3 = static_cast<uint16_t>(3 * t);
    if (!entryDone && verticalOffset < 0) {
      verticalOffset = static_cast<int16_t>(verticalOffset + 10);
      if (verticalOffset >= 0) entryDone = true;
    }
    const int16_t bob = bobTable[BobIndex(t)];
    DrawCube(t2, t2, t16, FirstCubeShade, bob, cubeBuffer1);
    DrawCube(t16, t2, t3, SecondCubeShade, static_cast<int16_t>(-bob), cubeBuffer2);
    MergeAndClear(cubeBuffer1, cubeBuffer2);
    if (static_cast<int32_t>(music::tickCounter - sceneStart) > 1200) {
      verticalOffset = static_cast<int16_t>(verticalOffset + 5);
    }
    if (verticalOffset > 350) break;
  }

  hw::FreeMem(cubeBuffer2, kBufferBytes);
  hw::FreeMem(cubeBuffer1, kBufferBytes);
}

}  // namespace scenes
