// The zoom grid: three dot grids, one per bit plane of the 16-colour mode,
// zooming at different phases under a spinning red split diamond on the
// fourth plane. The grids are precomputed per zoom level and each frame only
// copies whole rows.
#include "scenes/vector/grid.h"

#include "pc/hardware.h"
#include "render3d/triangle.h"
#include "scenes/scenes.h"
#include "runtime/real48.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes {

namespace grid {

// Each entry is round(150 sin 2t + 160), a zoom level from 10 to 310. That stays inside the 320
// levels that carry row marks.
std::array<int16_t, kWaveEntries> zoomIndexTable;
// Each entry is round(20 sin t), from -20 to 20. It shifts a grid line by its own column or row
// number.
std::array<int16_t, kWaveEntries> wobbleTable;

// Colours 0..7 use DAC registers 0..7, and colours 8..15 use 16..23.
const std::array<uint8_t, 16> attributeMap = {0,  1,  2,  3,  4,  5,  6,  7,
                                              16, 17, 18, 19, 20, 21, 22, 23};

namespace {

using render3d::Point3;

constexpr uint16_t kFrames = 600;
constexpr uint8_t kShapePlane = 8;
// At one bit per pixel per plane, a 320-pixel row is 40 bytes.
constexpr uint16_t kRowBytes = 40;
// Page 1 starts 16000 bytes in. That is segment 0xA000 + 1000, because 1000 * 16 = 16000.
constexpr uint16_t kPageBytes = 16000;

// The six points as stored; the scene scales them by 14.
constexpr std::array<Point3, 6> kDiamondPoints = {
    {{-1, -8, 0}, {-1, 8, 0}, {-12, 0, 0}, {12, 0, 0}, {1, -8, 0}, {1, 8, 0}}};

// Colour = plane bits: grids on planes 0..2 in blue-green, the shape on
// plane 3 in red.
constexpr uint8_t kColours[16][3] = {
    {2, 4, 7},   {0, 20, 15}, {0, 20, 25}, {0, 20, 35}, {0, 20, 45}, {0, 20, 55},
    {0, 20, 63}, {63, 63, 63}, {10, 0, 0}, {25, 0, 0}, {25, 0, 0},   {50, 0, 0},
    {25, 0, 0},  {50, 0, 0},  {60, 0, 0},  {63, 63, 63}};

// Index into the wave table, read mod 512, with offsets 0, 10 and 20 for the three planes.
uint16_t gridPhase;
uint16_t diamondAngle;
uint8_t displayPage;
uint8_t drawPage;
std::array<Point3, 6> splitDiamond;

runtime::RegisterReset reset{[] {
  zoomIndexTable = {};
  wobbleTable = {};
  gridPhase = diamondAngle = 0;
  displayPage = drawPage = 0;
  splitDiamond = {};
}};

}  // namespace

// Only the low four bits of colour count, and attributeMap picks the DAC register they program.
void SetPlaneColour(uint8_t colour, uint8_t red, uint8_t green, uint8_t blue) {
  hw::Out(vga::kDacWriteIndex, attributeMap[colour & 15]);
  hw::Out(vga::kDacData, red);
  hw::Out(vga::kDacData, green);
  hw::Out(vga::kDacData, blue);
}

void BuildWaveTables() {
  // t(i) = (i + 1) * 25/2048, a binary fraction, so every product is exact.
  const Real48 step = Real48::Nearest(25.0 / 2048.0);
  const Real48 swing = Real48::FromInt(150);
  const Real48 centre = Real48::FromInt(160);
  const Real48 wobble = Real48::FromInt(20);
  const Real48 two = Real48::FromInt(2);
  for (int i = 0; i < kWaveEntries; ++i) {
    const Real48 t = Real48::FromInt(i + 1) * step;
    zoomIndexTable[i] = static_cast<int16_t>((swing * Sin(two * t) + centre).Round());
    wobbleTable[i] = static_cast<int16_t>((wobble * Sin(t)).Round());
  }
}

// Adds 0.1 level times, the same way BuildGridLevels accumulates, so ZoomFactor(k) equals the
// scale that level k was built with.
Real48 ZoomFactor(int level) {
  Real48 scale = Real48::FromInt(1);
  for (int k = 0; k < level; ++k) scale += Real48::Nearest(0.1);
  return scale;
}

// c - 160.5 and c - 100.5: exact halves, made once. Only the zoom factor
// carries rounding, and it decides which way the half-way products go.
template <int N>
std::array<Real48, N + 1> Offsets(double centre) {
  std::array<Real48, N + 1> a;
  for (int c = 0; c <= N; ++c) a[c] = Real48::FromInt(c) - Real48::Nearest(centre);
  return a;
}
// Offsets for c = 0..320, from -160.5 to 159.5.
const std::array<Real48, 321> columnOffsets = Offsets<320>(160.5);
const std::array<Real48, 201> rowOffsets = Offsets<200>(100.5);

// The wobble entry is (5c) mod 512, so column 103 uses entry 515 mod 512 = 3.
int32_t DotColumn(Real48 scale, int c) {
  return 160 + (columnOffsets[c] * scale).Round() + wobbleTable[(5 * c) % 512];
}

int32_t MarkRow(Real48 scale, int c) {
  return 100 + (rowOffsets[c] * scale).Round() + wobbleTable[(5 * c) % 512];
}

// The scale grows by 0.1 per level, as in ZoomFactor. Level k ORs its dot bits into its own
// 40-byte row and sets its row marks, and lines landing outside 1..319 or 1..199 are dropped.
void BuildGridLevels(uint8_t* columnDots, uint8_t* rowMarks) {
  const Real48 zoomStep = Real48::Nearest(0.1);
  Real48 scale = Real48::FromInt(1);
  for (int k = 0; k < kDotLevels; ++k) {
    if (k > 0) scale += zoomStep;
    uint8_t* dots = columnDots + k * kRowBytes;
    for (int c = 0; c <= 320; ++c) {
      const int32_t x = DotColumn(scale, c);
      // Pixel x = 10 sets mask 0x80 >> 2 = 0x20 in byte 1.
      if (x >= 1 && x <= 319) dots[x / 8] = static_cast<uint8_t>(dots[x / 8] | (0x80 >> (x % 8)));
    }
    // Level 320 gets dots but no marks, because 320 * 200 = 64000 would start past the end of the
    // block.
    if (k >= kMarkLevels) continue;
    uint8_t* marks = rowMarks + k * 200;
    for (int c = 0; c <= 200; ++c) {
      const int32_t y = MarkRow(scale, c);
      // Several lines can land on one row; the mark stays 1.
      if (y >= 1 && y <= 199) marks[y] = 1;
    }
  }
}

}  // namespace grid

void RunGridScene() {
  using namespace grid;
  BuildWaveTables();
  uint8_t* columnDots = hw::GetMem(kBlockBytes);
  uint8_t* rowMarks = hw::GetMem(kBlockBytes);
  vga::ClearBuffer(columnDots);
  vga::ClearBuffer(rowMarks);

  hw::DisableInterrupts();
  vga::SetVideoMode(0x0D);
  hw::EnableInterrupts();
  // Colour 0 is set before the long table build and the other fifteen after it.
  SetPlaneColour(0, kColours[0][0], kColours[0][1], kColours[0][2]);

  BuildGridLevels(columnDots, rowMarks);
  for (uint8_t colour = 1; colour < 16; ++colour) {
    SetPlaneColour(colour, kColours[colour][0], kColours[colour][1], kColours[colour][2]);
  }
  for (size_t i = 0; i < splitDiamond.size(); ++i) {
    // Scaling by 14 turns the outer point (-12, 0) into (-168, 0).
    splitDiamond[i] = {static_cast<int16_t>(kDiamondPoints[i].x * 14),
                       static_cast<int16_t>(kDiamondPoints[i].y * 14),
                       static_cast<int16_t>(kDiamondPoints[i].z * 14)};
  }

  gridPhase = 128;
  diamondAngle = 0;
  displayPage = 0;
  drawPage = 1;
  std::array<render3d::Point3, 6> projected{};
  for (uint16_t frame = 0; frame < kFrames; ++frame) {
    const auto page = static_cast<uint16_t>(drawPage * kPageBytes);
    vga::SetMapMask(0x0F);
    // Mask 0x0F lets the clear reach all four planes at once.
    hw::VideoFill(page, 0, kPageBytes / 2);

    for (int plane = 0; plane < 3; ++plane) {
      vga::SetMapMask(static_cast<uint8_t>(1 << plane));
      // Each plane reads the zoom table 10 entries apart, so the three grids zoom at shifted
      // phases.
      const int level = zoomIndexTable[(gridPhase + 10 * plane) % 512];
      const uint8_t* marks = rowMarks + level * 200;
      const uint8_t* dots = columnDots + level * kRowBytes;
      for (uint16_t y = 0; y < 200; ++y) {
        // Unmarked rows stay cleared, so only rows carrying a grid line get the dot row.
        if (marks[y] == 1) hw::VideoCopyIn(static_cast<uint16_t>(page + y * kRowBytes), dots, kRowBytes);
      }
    }

    diamondAngle = static_cast<uint16_t>(diamondAngle + 4);
    render3d::RotateProject(0, 0, diamondAngle % 720, splitDiamond.data(), projected.data(), 6);
    const auto segment = static_cast<uint16_t>(0xA000 + 1000 * drawPage);
    const auto sx = [&](int i) { return static_cast<int16_t>(projected[i].x + 160); };
    const auto sy = [&](int i) { return static_cast<int16_t>(projected[i].y + 100); };
    // Points 0..2 and 3..5 make the two halves of the diamond. Both fill plane 3 (value 8), which
    // kColours shows in red.
    render3d::FillTrianglePlanar(sx(0), sy(0), sx(1), sy(1), sx(2), sy(2), kShapePlane, segment);
    render3d::FillTrianglePlanar(sx(3), sy(3), sx(4), sy(4), sx(5), sy(5), kShapePlane, segment);

    ++gridPhase;
    // The page just drawn becomes visible at the retrace that ends this frame.
    displayPage = static_cast<uint8_t>((displayPage + 1) % 2);
    drawPage = static_cast<uint8_t>((drawPage + 1) % 2);
    vga::SetDisplayPage(displayPage);
    vga::WaitRetrace();
  }

  // The blocks are freed in the reverse order of their allocation.
  hw::FreeMem(rowMarks, kBlockBytes);
  hw::FreeMem(columnDots, kBlockBytes);
}

}  // namespace scenes
