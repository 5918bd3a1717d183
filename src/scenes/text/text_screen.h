// The template the three text screens share: background reveal, the band
// sweeping in, pages of typed text, the closing curtains and the fade.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace scenes::text {

inline constexpr uint8_t kSavedColour = 213;
inline constexpr int kBandTopBorder = 50;
inline constexpr int kBandBottomBorder = 150;
inline constexpr uint8_t kBorderBits = 0x40;
inline constexpr uint8_t kBandBits = 0x80;
inline constexpr uint8_t kCurtainColour = 3;
inline constexpr uint8_t kCurtainEdgeColour = 1;
inline constexpr int kCurtainFrames = 51;
inline constexpr int kFadeFrames = 65;

struct TextLine {
  uint16_t row;  // top row of the 10-pixel-high line
  std::string_view text;
};
using TextPage = std::span<const TextLine>;

struct PaletteSetting {
  uint8_t colour, red, green, blue;
};
// Set after the reveal, in this order: greys and purples for the band, its
// borders, the lit text and the curtains.
extern const PaletteSetting kTextPalette[18];

// The font and background pictures the screens load.
inline constexpr std::string_view kFontFile = "vexor1.qim";
inline constexpr std::string_view kBackgroundFile = "vexor2.qim";

void SetTextPalette();
void SweepBand();
void CloseCurtains();
void FadeOutTextScreen();

// Prologue pieces.
void SaveColourZero();
// Mode 13h through the BIOS with interrupts off around the call.
void SetTextScreenMode();
void AllocateFont();
void LoadFont();
void LoadBackground();
// Colour 213 takes the saved colour and fills the screen.
void ShowSavedColour();

// The template from the reveal on. The credits prepare the font in their
// prologue; the other two screens after the reveal.
void RunTextScreen(std::span<const TextPage> pages, bool prepareFontAfterReveal);

}  // namespace scenes::text
