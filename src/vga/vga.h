// Display modes, pages, retrace, keyboard-interrupt mask, palette access and
// the raster primitives of the show, written against the hardware-access
// interface (ports, the A000h window and the BIOS mode set).
#pragma once

#include <cstdint>

namespace vga {

// Ports.
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint16_t kInputStatus = 0x3DA;
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kPicMask = 0x21;

// Modes and arrangements.
void SetVideoMode(uint16_t mode);
void SetUnchainedMode();
void SetUnchained50RowMode();
void SetWord100RowMode();
void SetDisplayPage(uint8_t page);
void ClearPage(uint16_t page);
void SetMapMask(uint8_t mask);
void WaitRetrace();
void MaskKeyboardIrq();
void UnmaskKeyboardIrq();

// Palette.
void SetPaletteEntry(uint8_t colour, uint8_t red, uint8_t green, uint8_t blue);
void GetPaletteEntry(uint8_t colour, uint8_t& red, uint8_t& green, uint8_t& blue);

// Raster primitives on the mode 13h layout (offset y * 320 + x) or on a
// 64000-byte buffer of the same layout. A null buffer means the screen.
void ClearScreen();
void ClearBuffer(uint8_t* buffer);
void PutPixel(uint16_t x, uint16_t y, uint8_t colour);
void DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour);
void CopyRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t destX,
              uint16_t destY, const uint8_t* fromBuffer, uint8_t* toBuffer);

}  // namespace vga
