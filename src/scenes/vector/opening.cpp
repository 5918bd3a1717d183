// The opening: the logo band on a dark blue screen, faded to white, then
// spun away as a shrinking white rectangle with two unchained pages.
#include <array>
#include <cstdint>

#include "data/pictures.h"
#include "pc/hardware.h"
#include "render3d/geometry.h"
#include "render3d/triangle.h"
#include "scenes/scenes.h"
#include "runtime/real48.h"
#include "scenes/shared.h"
#include "vga/vga.h"

namespace scenes {

namespace {

using render3d::Point3;

constexpr uint8_t kGrey = 240;
constexpr uint8_t kBandBackground = 241;
constexpr uint8_t kWhite = 242;
// 47 rows * 320 = 15040 bytes, placed at row 78. The picture fills rows 78..124, between the grey
// lines at 75 and 125.
constexpr uint16_t kBandRowsBytes = 47 * 320;  // picture rows 0..46
constexpr uint16_t kBandScreenOffset = 78 * 320;

// 320 by 52, centred. The corner order lets triangles 0-1-2 and 1-2-3 cover it.
const std::array<Point3, 4> bandRectangle = {{
    {-160, -26, 0}, {160, -26, 0}, {-160, 26, 0}, {160, 26, 0}}};

// Picture pixels of index 0 are moved to colour 241, which takes the old colour 0. The band keeps
// its look while colour 0 turns dark blue behind it, and rows 76 and 77 get the same band colour
// to fill the gap above row 78.
void ShowLogoBand(uint8_t* picture) {
  data::LoadQimPicture("vexor.qim", picture);
  for (uint32_t i = 0; i < scenes::kPictureBytes; ++i) {
    if (picture[i] == 0) picture[i] = kBandBackground;
  }
  uint8_t red = 0, green = 0, blue = 0;
  vga::GetPaletteEntry(0, red, green, blue);
  vga::SetPaletteEntry(kBandBackground, red, green, blue);
  vga::SetPaletteEntry(0, 8, 4, 15);
  vga::SetPaletteEntry(kGrey, 50, 50, 50);
  vga::SetPaletteEntry(kWhite, 63, 63, 63);

  vga::DrawLine(0, 76, 320, 76, kBandBackground);
  vga::DrawLine(0, 77, 320, 77, kBandBackground);
  for (uint16_t x = 0; x < 320; ++x) {
    vga::PutPixel(x, 75, kGrey);
    vga::PutPixel(x, 125, kGrey);
  }
  hw::VideoCopyIn(kBandScreenOffset, picture, kBandRowsBytes);
  hw::Delay(5000);
}

// Every colour but the background one level brighter per step; two steps
// per frame.
void FadeToWhite() {
  // 63 steps bring any level from 0 to 63, so 64 passes end with every colour but 0 white. Waiting
  // on every second pass makes 32 retraces.
  int step = 0;
  for (int pass = 0; pass < 64; ++pass) {
    for (int colour = 1; colour <= 255; ++colour) {
      uint8_t rgb[3];
      vga::GetPaletteEntry(static_cast<uint8_t>(colour), rgb[0], rgb[1], rgb[2]);
      for (uint8_t& level : rgb) {
        if (level < 63) ++level;
      }
      vga::SetPaletteEntry(static_cast<uint8_t>(colour), rgb[0], rgb[1], rgb[2]);
    }
    ++step;
    if (step % 2 == 0) vga::WaitRetrace();
  }
}

// The scale falls by 0.005 per frame from 1, so the loop stops after about 200 frames, once the
// scale goes below zero. The angle grows by 3 mod 720.
void SpinBandAway() {
  uint16_t spinAngle = 0;
  Real48 bandScale = Real48::FromInt(1);
  uint8_t drawPage = 1;
  vga::SetUnchainedMode();
  vga::ClearScreen();
  std::array<Point3, 4> corners = bandRectangle;
  std::array<Point3, 4> projected{};
  const Real48 shrink = Real48::Nearest(0.005);
  for (;;) {
    render3d::RotateProject(0, 0, spinAngle, corners.data(), projected.data(), 4);
    // Each frame the whole draw page (16000 bytes at page * 16000) is cleared before the band is
    // drawn again.
    vga::ClearPage(drawPage);
    const auto segment = static_cast<uint16_t>(0xA000 + 1000 * drawPage);
    const auto sx = [&](int i) { return static_cast<int16_t>(projected[i].x + 160); };
    const auto sy = [&](int i) { return static_cast<int16_t>(projected[i].y + 100); };
    render3d::FillTriangleUnchained(sx(0), sy(0), sx(1), sy(1), sx(2), sy(2), kWhite, segment);
    render3d::FillTriangleUnchained(sx(1), sy(1), sx(2), sy(2), sx(3), sy(3), kWhite, segment);
    vga::WaitRetrace();
    // Written just after a retrace began: taken over at the retrace that
    // ends the next frame, which draws into the other page.
    drawPage = static_cast<uint8_t>((drawPage + 1) % 2);
    vga::SetDisplayPage(drawPage);
    spinAngle = static_cast<uint16_t>((spinAngle + 3) % 720);
    bandScale -= shrink;
    for (size_t i = 0; i < corners.size(); ++i) {
      // The corners are rebuilt from bandRectangle at the current scale each frame. Rounding
      // therefore never piles up from frame to frame.
      corners[i].x = static_cast<int16_t>((Real48::FromInt(bandRectangle[i].x) * bandScale).Round());
      corners[i].y = static_cast<int16_t>((Real48::FromInt(bandRectangle[i].y) * bandScale).Round());
      corners[i].z = static_cast<int16_t>((Real48::FromInt(bandRectangle[i].z) * bandScale).Round());
    }
    if (bandScale < Real48()) break;
  }
}

}  // namespace

// The scene owns its picture buffer for its whole run.
void RunOpeningScene() {
  uint8_t* picture = hw::GetMem(scenes::kPictureBytes);
  ShowLogoBand(picture);
  FadeToWhite();
  SpinBandAway();
  hw::FreeMem(picture, scenes::kPictureBytes);
}

}  // namespace scenes
