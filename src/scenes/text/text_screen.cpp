/*
 * Runs the shared text-screen sequence. The prologue pieces keep the previous colour 0, set mode
 * 13h, allocate the font and load the font and background pictures. RunTextScreen then reveals the
 * picture, sets the text palette, sweeps the band in, types and erases each page, closes the
 * curtains, frees the font and fades out. fontBuffer is the state these steps share: AllocateFont
 * must run before LoadFont writes into it, and RunTextScreen frees it and sets it back to null.
 */
#include "scenes/text/text_screen.h"

#include <array>

#include "data/pictures.h"
#include "pc/hardware.h"
#include "scenes/text/text_renderer.h"
#include "scenes/shared.h"
#include "runtime/state.h"
#include "vga/vga.h"

namespace scenes::text {

// Colours 138 and 170 are kLitOverDark and kLitOverLight, so text is full white over either band
// colour. Colours 128, 3 and 202 start on the same purple, and FadeOutTextScreen dims them
// together.
const PaletteSetting kTextPalette[18] = {
    {0, 10, 10, 10},    {32, 23, 23, 23},   {10, 49, 49, 49},   {42, 49, 49, 49},
    {138, 63, 63, 63},  {170, 63, 63, 63},  {64, 43, 43, 43},   {96, 53, 53, 53},
    {128, 18, 7, 12},   {160, 23, 12, 17},  {1, 46, 46, 46},    {2, 23, 23, 23},
    {3, 18, 7, 12},     {206, 40, 40, 40},  {205, 30, 30, 30},  {204, 25, 20, 23},
    {203, 21, 13, 17},  {202, 18, 7, 12},
};

namespace {

// The previous scene's colour 0, shown while the new palette is already set.
std::array<uint8_t, 3> savedColour{};
// The font picture's own palette, which the screens never use.
std::array<uint8_t, 768> fontPalette{};

// Clears both saved tables so a repeated run starts from zeros.
runtime::RegisterReset reset{[] {
  savedColour = {};
  fontPalette = {};
}};

// Rows outside 0..199 are skipped, so CloseCurtains can step its rows past the screen edges
// without bounds checks.
void FillRow(int row, uint8_t colour) {
  if (row < 0 || row >= kScreenHeight) return;
  hw::VideoFill(static_cast<uint16_t>(row * kScreenWidth), colour, kScreenWidth);
}

// Lowers each channel by one per call until it reaches its floor of 2, 4 and 7. Since 63 - 2 = 61
// steps, the 65 fade frames bring any start level down to (2, 4, 7).
void FadeStep(uint8_t colour) {
  uint8_t r, g, b;
  vga::GetPaletteEntry(colour, r, g, b);
  if (r > 2) --r;
  if (g > 4) --g;
  if (b > 7) --b;
  vga::SetPaletteEntry(colour, r, g, b);
}

}  // namespace

void SetTextPalette() {
  for (const auto& p : kTextPalette) vga::SetPaletteEntry(p.colour, p.red, p.green, p.blue);
}

// Works right to left, one column per pass, and waits for a retrace every fourth column, so the
// 320 columns take 80 retraces.
void SweepBand() {
  for (int x = kScreenWidth - 1; x >= 0; --x) {
    if (x % 4 == 0) vga::WaitRetrace();
    const auto column = static_cast<uint16_t>(x);
    OrPixel(column, kBandTopBorder, kBorderBits);
    for (int y = kBandFirstRow; y <= kBandLastRow; ++y) {
      OrPixel(column, static_cast<uint16_t>(y), kBandBits);
    }
    OrPixel(column, kBandBottomBorder, kBorderBits);
  }
}

// Four rows meet the band borders and move outward in pairs. a runs 50 down to 0 and 100 - a runs
// 50 up to 100; b runs 150 up to 200 and 300 - b runs 150 down to 100. After 51 frames every row
// is curtain colour, and rows -1 and 201 for the edge colour are skipped.
void CloseCurtains() {
  int a = kBandTopBorder;
  int b = kBandBottomBorder;
  for (int frame = 0; frame < kCurtainFrames; ++frame) {
    FillRow(a, kCurtainColour);
    FillRow(100 - a, kCurtainColour);
    FillRow(a - 1, kCurtainEdgeColour);
    FillRow(b, kCurtainColour);
    FillRow(300 - b, kCurtainColour);
    FillRow(b + 1, kCurtainEdgeColour);
    vga::WaitRetrace();
    --a;
    ++b;
  }
}

void FadeOutTextScreen() {
  for (int frame = 0; frame < kFadeFrames; ++frame) {
    for (uint8_t colour : {uint8_t{3}, uint8_t{0}, uint8_t{202}, uint8_t{128}, uint8_t{160}}) {
      FadeStep(colour);
    }
    vga::WaitRetrace();
  }
}

// Read before any palette change so that ShowSavedColour can show the old colour later.
void SaveColourZero() { vga::GetPaletteEntry(0, savedColour[0], savedColour[1], savedColour[2]); }

void SetTextScreenMode() {
  hw::DisableInterrupts();
  vga::SetVideoMode(0x13);
  hw::EnableInterrupts();
}

void AllocateFont() { fontBuffer = hw::GetMem(kFontBytes); }

// The font's palette goes into fontPalette and is not used again.
void LoadFont() { data::LoadQimPictureDark(kFontFile, fontPalette.data(), fontBuffer); }

void LoadBackground() { data::LoadQimPicture(kBackgroundFile, scenes::pictureBuffer); }

void ShowSavedColour() {
  vga::SetPaletteEntry(kSavedColour, savedColour[0], savedColour[1], savedColour[2]);
  hw::VideoFill(0, kSavedColour, scenes::kPictureBytes);
}

// Each page is typed line by line and then held and erased before the next page. With no pages the
// sequence goes straight from the band to the curtains.
void RunTextScreen(std::span<const TextPage> pages, bool prepareFontAfterReveal) {
  RevealPicture();
  if (prepareFontAfterReveal) PrepareFont();
  SetTextPalette();
  SweepBand();
  for (const TextPage& page : pages) {
    for (const TextLine& line : page) DrawTextLine(line.row, line.text);
    HoldAndEraseText();
  }
  CloseCurtains();
  // The fade that follows only touches the palette, so the font can go first.
  hw::FreeMem(fontBuffer, kFontBytes);
  fontBuffer = nullptr;
  FadeOutTextScreen();
}

}  // namespace scenes::text
