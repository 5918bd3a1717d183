// Picture fade: four images of "ba.img" looping at four frames each on two
// pages of the word-addressed 100-row arrangement, faded in over the first
// 100 frames and out after frame 600.
#include "scenes/raster/picture_fade.h"

#include "data/pictures.h"
#include "pc/hardware.h"
#include "scenes/scenes.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes::picture_fade {

Real48 fadeFactor;
uint16_t frameCount = 0;

namespace {

runtime::RegisterReset reset{[] {
  fadeFactor = Real48();
  frameCount = 0;
}};

constexpr uint32_t kBlockBytes = 64000;
constexpr int kImageWidth = 160;
constexpr int kImageRows = 99;

}  // namespace

void SetFadePalette() {
  const Real48 two = Real48::FromInt(2);
  for (int i = 1; i <= 63; ++i) {
    const Real48 level = fadeFactor * Real48::FromInt(i);
    const auto redBlue = static_cast<uint8_t>(level.Round());
    vga::SetPaletteEntry(static_cast<uint8_t>(i), redBlue,
                         static_cast<uint8_t>((level / two).Round()), redBlue);
  }
  vga::SetPaletteEntry(0, static_cast<uint8_t>((fadeFactor * Real48::FromInt(5)).Round()),
                       static_cast<uint8_t>((fadeFactor * Real48::FromInt(3)).Round()),
                       static_cast<uint8_t>((fadeFactor * Real48::FromInt(2)).Round()));
}

void CopyImage(const uint8_t* picture, int image, int page) {
  const int originX = 160 * (image % 2);
  const int originY = 101 * (image / 2);
  const int base = kPageBase[page] + 160;  // display row 0 stays colour 0
  for (int c = 0; c < kImageWidth; ++c) {
    // Planes 0 and 1 hold the left pixel pair of a byte, planes 2 and 3 the right.
    vga::SetMapMask((c % 2 == 0) ? 0x03 : 0x0C);
    const uint8_t* source = picture + originY * 320 + originX + c;
    const int column = base + (c - c % 2);
    for (int r = 0; r < kImageRows; ++r) {
      hw::VideoWrite(static_cast<uint16_t>(column + 160 * r), source[r * 320]);
    }
  }
}

}  // namespace scenes::picture_fade

namespace scenes {

void RunPictureFadeScene() {
  using namespace picture_fade;
  const Real48 step = Real48::Nearest(0.01);
  const Real48 one = Real48::FromInt(1);
  const Real48 zero;

  hw::DisableInterrupts();
  vga::SetWord100RowMode();
  hw::EnableInterrupts();

  uint8_t* block = hw::GetMem(kBlockBytes);
  vga::ClearBuffer(block);  // without "ba.img" the images stay black
  data::LoadImgPicture("ba.img", block);

  do {
    const uint16_t f = frameCount;
    if (fadeFactor < one && f < 200) {
      fadeFactor += step;
      SetFadePalette();
    }
    if (f > 600) {
      fadeFactor -= step;
      if (fadeFactor < zero) fadeFactor = zero;
      SetFadePalette();
    }
    const int k = f / 4;
    CopyImage(block, k % 4, (k % 2 == 0) ? 1 : 0);
    vga::SetDisplayPage(static_cast<uint8_t>((k + 1) % 2));
    frameCount = static_cast<uint16_t>(f + 1);
    vga::WaitRetrace();
  } while (!fadeFactor.IsZero());

  hw::FreeMem(block, kBlockBytes);
}

}  // namespace scenes
