// Bitmap-font text on the mode 13h screen: glyphs raise the colour index of
// the background pixel under them by 10, and the text screens' palettes turn
// the raised indices into lit text. Erasing lowers them again.
#pragma once

#include <cstdint>
#include <string_view>

namespace scenes::text {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr uint32_t kFontBytes = 64000;

inline constexpr int kCellWidth = 16;
inline constexpr int kCellHeight = 10;
inline constexpr int kCellsPerRow = 20;
inline constexpr int kMaxLineChars = kScreenWidth / kCellWidth;

inline constexpr uint8_t kShadeStep = 10;
inline constexpr uint8_t kTransparent = 3;
inline constexpr uint8_t kLitOverDark = 0x8A;   // text over band colour 80h
inline constexpr uint8_t kLitOverLight = 0xAA;  // text over band colour A0h
inline constexpr int kBandFirstRow = 51;
inline constexpr int kBandLastRow = 149;
inline constexpr uint8_t kRevealBarColour = 240;
inline constexpr uint8_t kRevealBarLevel = 43;
inline constexpr uint32_t kHoldMilliseconds = 2000;

// The font picture of the running text screen (64000 bytes, 320 per row);
// null when no screen holds one.
extern uint8_t* fontBuffer;

// The font cell of a character: lower case sits two cells further on.
int CellIndex(char ch);
// Offset in fontBuffer of the top-left pixel of a cell.
uint16_t CellOffset(int cell);

void PrepareFont();
void DrawGlyph(uint16_t screenOffset, uint16_t cellOffset);
// Centred, one character every two frames; an empty text costs nothing.
void DrawTextLine(uint16_t y, std::string_view text);
void EraseTextRow(uint16_t y);
void HoldAndEraseText();
void RevealPicture();
void OrPixel(uint16_t x, uint16_t y, uint8_t bits);

}  // namespace scenes::text
