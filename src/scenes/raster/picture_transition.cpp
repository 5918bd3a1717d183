#include "scenes/raster/picture_transition.h"

#include "data/pictures.h"
#include "pc/hardware.h"
#include "scenes/shared.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes {

Real48 fadeLevel;

namespace {

runtime::RegisterReset reset{[] { fadeLevel = Real48(); }};

uint8_t RoundTimes(double factor, Real48 level) {
  return static_cast<uint8_t>((Real48::Nearest(factor) * level).Round());
}

}  // namespace

void RunPictureTransition() {
  vga::ClearScreen();

  // Ten steps of 0.1: in 6-byte reals the tenth sum already exceeds 1.0.
  const Real48 step = Real48::Nearest(0.1);
  const Real48 one = Real48::FromInt(1);
  fadeLevel = Real48();
  do {
    fadeLevel += step;
    vga::SetPaletteEntry(0, RoundTimes(13.5, fadeLevel), RoundTimes(8.5, fadeLevel),
                         RoundTimes(22.25, fadeLevel));
    vga::WaitRetrace();
  } while (fadeLevel < one);

  data::LoadImgPicture("vonno.img", pictureBuffer);

  // Wipe in from both edges, one column from each side per frame.
  for (uint16_t c = 0; c < 160; ++c) {
    const auto mirror = static_cast<uint16_t>(319 - c);
    for (uint16_t y = 0; y < 200; ++y) {
      vga::PutPixel(c, y, pictureBuffer[y * 320 + c]);
      vga::PutPixel(mirror, y, pictureBuffer[y * 320 + mirror]);
    }
    vga::WaitRetrace();
  }

  hw::Delay(8000);

  // Blank two rows per frame from the top.
  for (uint16_t k = 0; k < 100; ++k) {
    for (uint16_t x = 0; x < 320; ++x) vga::PutPixel(x, static_cast<uint16_t>(2 * k), 0);
    for (uint16_t x = 0; x < 320; ++x) vga::PutPixel(x, static_cast<uint16_t>(2 * k + 1), 0);
    vga::WaitRetrace();
  }

  // Hand colour 0 to the cube scene, its red lifted by three.
  for (int frame = 0; frame < 5; ++frame) {
    uint8_t red = 0, green = 0, blue = 0;
    vga::GetPaletteEntry(0, red, green, blue);
    baseColour[0] = red;
    baseColour[1] = green;
    for (int i = 0; i < 3; ++i) {
      if (baseColour[0] < 63) ++baseColour[0];
    }
    vga::WaitRetrace();
  }
}

}  // namespace scenes
