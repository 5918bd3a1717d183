// The last picture: opened from the middle outwards, held until Escape,
// its flash group lit to white and put out, then back to text mode.
#include "data/pictures.h"
#include "pc/hardware.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"
#include "vga/vga.h"

namespace scenes {

namespace {

constexpr uint16_t kKeyboardData = 0x60;
constexpr uint8_t kEscapeMake = 0x01;
// Entries 240..255, then 0, 1, 2: the counter's low byte picks the entry.
constexpr uint16_t kFlashFirst = 240;
constexpr uint16_t kFlashLast = 258;
constexpr int16_t kFlashStep = 12;
constexpr int kFlashPasses = 6;

void FlashPass(int16_t step) {
  for (uint16_t n = kFlashFirst; n <= kFlashLast; ++n) {
    const auto entry = static_cast<uint8_t>(n & 0xFF);
    hw::Out(vga::kDacReadIndex, entry);
    int16_t rgb[3];
    for (int16_t& c : rgb) {
      c = static_cast<int16_t>(hw::In(vga::kDacData) + step);
      if (c > 63) c = 63;
      if (c < 0) c = 0;
    }
    hw::Out(vga::kDacWriteIndex, entry);
    for (int16_t c : rgb) hw::Out(vga::kDacData, static_cast<uint8_t>(c));
  }
  vga::WaitRetrace();
}

}  // namespace

void RunEndScene() {
  hw::DisableInterrupts();
  vga::SetVideoMode(0x13);
  hw::EnableInterrupts();

  uint8_t* picture = hw::GetMem(scenes::kPictureBytes);
  // Without its file the picture stays black rather than showing stale memory.
  vga::ClearBuffer(picture);
  data::LoadQimPicture("vexor3.qim", picture);

  for (int k = 99; k >= 0; --k) {
    const auto top = static_cast<uint16_t>(k);
    const auto bottom = static_cast<uint16_t>(199 - k);
    vga::CopyRect(0, top, 319, top, 0, top, picture, nullptr);
    vga::CopyRect(0, bottom, 319, bottom, 0, bottom, picture, nullptr);
    if (k % 5 == 0) vga::WaitRetrace();
  }

  // The keyboard interrupt is masked, so the controller is read directly;
  // only the make code of Escape ends the wait.
  while (hw::In(kKeyboardData) != kEscapeMake) {
  }

  for (int pass = 0; pass < kFlashPasses; ++pass) FlashPass(kFlashStep);
  for (int pass = 0; pass < kFlashPasses; ++pass) FlashPass(-kFlashStep);

  vga::SetVideoMode(0x03);
  hw::FreeMem(picture, scenes::kPictureBytes);
}

}  // namespace scenes
