#include "scenes/text/text_renderer.h"

#include "pc/hardware.h"
#include "scenes/shared.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes::text {

uint8_t* fontBuffer = nullptr;

namespace {
runtime::RegisterReset reset{[] { fontBuffer = nullptr; }};

constexpr uint16_t Offset(int x, int y) { return static_cast<uint16_t>(y * kScreenWidth + x); }
}  // namespace

int CellIndex(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  if (code >= 'a' && code <= 'z') return code - 30;
  // The texts hold nothing outside space..7Eh; anything else reads as a space
  // rather than a cell outside the font.
  if (code < 0x20 || code > 0x7E) return 0;
  return code - 32;
}

uint16_t CellOffset(int cell) {
  return Offset(kCellWidth * (cell % kCellsPerRow), kCellHeight * (cell / kCellsPerRow));
}

void PrepareFont() {
  // The glyphs lie in rows 0..49; rows 0..99 are prepared.
  for (uint32_t i = 0; i < 100u * kScreenWidth; ++i) {
    if (fontBuffer[i] == 0) fontBuffer[i] = kTransparent;
  }
}

void DrawGlyph(uint16_t screenOffset, uint16_t cellOffset) {
  for (int gy = 0; gy < kCellHeight; ++gy) {
    for (int gx = 0; gx < kCellWidth; ++gx) {
      const int row = gy * kScreenWidth + gx;
      if (fontBuffer[cellOffset + row] == kTransparent) continue;
      const auto at = static_cast<uint16_t>(screenOffset + row);
      hw::VideoWrite(at, static_cast<uint8_t>(hw::VideoRead(at) + kShadeStep));
    }
  }
}

void DrawTextLine(uint16_t y, std::string_view text) {
  // A longer line would run off the screen: only its first 20 characters fit.
  if (text.size() > static_cast<size_t>(kMaxLineChars)) text = text.substr(0, kMaxLineChars);
  const int n = static_cast<int>(text.size());
  if (n == 0) return;
  int x = (kScreenWidth - kCellWidth * n) / 2;
  for (char ch : text) {
    vga::WaitRetrace();
    vga::WaitRetrace();
    DrawGlyph(Offset(x, y), CellOffset(CellIndex(ch)));
    x += kCellWidth;
  }
}

void EraseTextRow(uint16_t y) {
  const uint16_t start = Offset(0, y);
  for (int x = 0; x < kScreenWidth; ++x) {
    const auto at = static_cast<uint16_t>(start + x);
    const uint8_t value = hw::VideoRead(at);
    if (value == kLitOverDark || value == kLitOverLight) {
      hw::VideoWrite(at, static_cast<uint8_t>(value - kShadeStep));
    }
  }
}

void HoldAndEraseText() {
  hw::Delay(kHoldMilliseconds);
  // Five rows a frame, the cleared part growing one row a frame: rows 51..149.
  for (int i = kBandFirstRow; i <= kBandLastRow - 4; ++i) {
    vga::WaitRetrace();
    for (int row = i + 4; row >= i; --row) EraseTextRow(static_cast<uint16_t>(row));
  }
}

void RevealPicture() {
  vga::SetPaletteEntry(kRevealBarColour, kRevealBarLevel, kRevealBarLevel, kRevealBarLevel);
  for (int row = 0; row < kScreenHeight; ++row) {
    if (row % 2 == 0) vga::WaitRetrace();
    hw::VideoCopyIn(Offset(0, row), scenes::pictureBuffer + row * kScreenWidth, kScreenWidth);
    // The bar runs just below the part shown; under the last row it would
    // fall off the screen.
    if (row + 1 < kScreenHeight) {
      const auto bar = static_cast<uint16_t>(row + 1);
      vga::DrawLine(0, bar, kScreenWidth - 1, bar, kRevealBarColour);
    }
  }
}

void OrPixel(uint16_t x, uint16_t y, uint8_t bits) {
  const uint16_t at = Offset(x, y);
  hw::VideoWrite(at, static_cast<uint8_t>(hw::VideoRead(at) | bits));
}

}  // namespace scenes::text
