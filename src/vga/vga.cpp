/*
 * Thin wrappers over VGA ports and the BIOS mode set through hw. They cover index/data register
 * writes, tweaks for unchained layouts, page flips by CRTC start address, palette DAC access and
 * waiting for the retrace. There are also pixel, line and rectangle helpers for 320-byte rows in
 * video memory or in 64000-byte buffers.
 */
#include "vga/vga.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pc/hardware.h"

namespace vga {

namespace {

constexpr uint32_t kScreenBytes = 64000;

// One register of an index/data pair as a single 16-bit write.
void WriteIndexed(uint16_t indexPort, uint8_t index, uint8_t value) {
  // The index goes in the low byte and the value in the high byte, so one word sets both. Index
  // 13h with 28h is sent as 2813h.
  hw::OutW(indexPort, static_cast<uint16_t>(value << 8 | index));
}

// A read-modify-write that keeps the bits in andMask and then adds add.
void ModifyIndexed(uint16_t indexPort, uint8_t index, uint8_t andMask, uint8_t add) {
  hw::Out(indexPort, index);
  const uint8_t value = hw::In(static_cast<uint16_t>(indexPort + 1));
  hw::Out(static_cast<uint16_t>(indexPort + 1), static_cast<uint8_t>((value & andMask) + add));
}

}  // namespace

void SetVideoMode(uint16_t mode) { hw::BiosSetMode(mode); }

void SetUnchainedMode() {
  WriteIndexed(kCrtcIndex, 0x11, 0x00);  // unprotect registers 00h..07h
  WriteIndexed(kCrtcIndex, 0x01, 0x4F);  // horizontal display end: 80 addresses
  WriteIndexed(kCrtcIndex, 0x13, 0x28);  // offset: 80 bytes per row
  ModifyIndexed(kSequencerIndex, 0x04, 0xF6, 0);  // chain-4 off
  ModifyIndexed(kCrtcIndex, 0x14, 0xBF, 0);       // doubleword addressing off
  WriteIndexed(kCrtcIndex, 0x17, 0xE3);           // byte addressing
}

// Starts from the BIOS mode-13h state and changes only what unchaining needs.
void SetUnchained50RowMode() {
  SetVideoMode(0x13);
  WriteIndexed(kSequencerIndex, 0x04, 0x06);
  WriteIndexed(kCrtcIndex, 0x14, 0x00);
  WriteIndexed(kCrtcIndex, 0x17, 0xE3);
  ModifyIndexed(kCrtcIndex, 0x09, 0xE0, 7);  // 8 scan lines per row
}

// One clear runs before and one after turning chain-4 off, so the plane layout starts empty.
void SetWord100RowMode() {
  ClearScreen();
  WriteIndexed(kSequencerIndex, 0x04, 0x06);
  ClearScreen();  // with chain-4 off this clears both pages in every enabled plane
  WriteIndexed(kCrtcIndex, 0x14, 0x00);
  WriteIndexed(kCrtcIndex, 0x17, 0xA3);      // word addressing, bit 15 wrapped into bit 0
  ModifyIndexed(kCrtcIndex, 0x09, 0xE0, 3);  // 4 scan lines per row
}

void SetDisplayPage(uint8_t page) {
  // Page 1 starts at 3E80h = 16000, matching ClearPage and the segment offset of 1000 paragraphs.
  // Only bit 0 of page is used.
  static constexpr uint8_t kStartHigh[2] = {0x00, 0x3E};
  static constexpr uint8_t kStartLow[2] = {0x00, 0x80};
  // Interrupts are off so the two halves of the start address change together.
  hw::DisableInterrupts();
  WriteIndexed(kCrtcIndex, 0x0D, kStartLow[page & 1]);
  WriteIndexed(kCrtcIndex, 0x0C, kStartHigh[page & 1]);
  hw::EnableInterrupts();
}

void ClearPage(uint16_t page) {
  hw::VideoFill(static_cast<uint16_t>(page * 16000), 0, 16000);
}

void SetMapMask(uint8_t mask) { WriteIndexed(kSequencerIndex, 0x02, mask); }

// First lets any retrace in progress end, then waits for the next one to begin. Callers therefore
// resume at the start of a retrace.
void WaitRetrace() {
  hw::MarkRetraceWait();
  while (hw::In(kInputStatus) & 0x08) {
  }
  while (!(hw::In(kInputStatus) & 0x08)) {
  }
}

void MaskKeyboardIrq() {
  // Mask bit 1 of the interrupt controller is IRQ 1, the keyboard.
  hw::Out(kPicMask, static_cast<uint8_t>(hw::In(kPicMask) | 0x02));
}

void UnmaskKeyboardIrq() {
  hw::Out(kPicMask, static_cast<uint8_t>(hw::In(kPicMask) & ~0x02));
}

// After the three data writes the DAC moves on to the next index, so each call sets one whole
// colour.
void SetPaletteEntry(uint8_t colour, uint8_t red, uint8_t green, uint8_t blue) {
  hw::Out(kDacWriteIndex, colour);
  hw::Out(kDacData, red);
  hw::Out(kDacData, green);
  hw::Out(kDacData, blue);
}

void GetPaletteEntry(uint8_t colour, uint8_t& red, uint8_t& green, uint8_t& blue) {
  hw::Out(kDacReadIndex, colour);
  red = hw::In(kDacData);
  green = hw::In(kDacData);
  blue = hw::In(kDacData);
}

void ClearScreen() { hw::VideoFill(0, 0, kScreenBytes); }

void ClearBuffer(uint8_t* buffer) { std::memset(buffer, 0, kScreenBytes); }

void PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
  hw::VideoWrite(static_cast<uint16_t>(y * 320 + x), colour);
}

// After the swap the line runs upward from the larger y, one column per step. Each column draws q
// or q + 1 pixels, with the remainder r spread by the accumulator a. From (0, 10) to (4, 0): q =
// 2, r = 2, giving runs of 2, 3, 2, 3 at rows 10..1.
void DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour) {
  if (x1 == x2 && y1 == y2) {
    PutPixel(x1, y1, colour);
    return;
  }
  if (y1 < y2) {  // start at the lower end point (the larger y)
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (x1 == x2) {
    for (uint16_t y = y1; y > y2; --y) PutPixel(x1, y, colour);
    return;
  }
  const uint16_t dx = x1 > x2 ? static_cast<uint16_t>(x1 - x2) : static_cast<uint16_t>(x2 - x1);
  const uint16_t dy = static_cast<uint16_t>(y1 - y2);
  const uint16_t q = dy / dx;
  const uint16_t r = dy % dx;
  uint16_t a = 0;
  uint16_t cx = x1, cy = y1;
  for (uint16_t column = 0; column < dx; ++column) {
    uint16_t n = q;
    a = static_cast<uint16_t>(a + r);
    if (a >= dx) {
      ++n;
      a = static_cast<uint16_t>(a - dx);
    }
    if (n == 0) {
      PutPixel(cx, cy, colour);
    } else {
      for (; n > 0; --n) {
        PutPixel(cx, cy, colour);
        --cy;
      }
    }
    cx = x1 > x2 ? static_cast<uint16_t>(cx - 1) : static_cast<uint16_t>(cx + 1);
  }
}

void CopyRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t destX,
              uint16_t destY, const uint8_t* fromBuffer, uint8_t* toBuffer) {
  // Coordinates are inclusive, and a reversed rectangle copies nothing.
  if (x2 < x1 || y2 < y1) return;
  const uint32_t w = uint32_t{x2} - x1 + 1u;
  const uint32_t h = uint32_t{y2} - y1 + 1u;
  for (uint32_t row = 0; row < h; ++row) {
    const uint32_t from = (y1 + row) * 320 + x1;
    const uint32_t to = (destY + row) * 320 + destX;
    // A row is cut where it would leave a 64000-byte buffer (or the segment).
    const uint32_t fromLimit = fromBuffer ? kScreenBytes : 65536;
    const uint32_t toLimit = toBuffer ? kScreenBytes : 65536;
    if (from >= fromLimit || to >= toLimit) continue;
    const uint32_t n = std::min({w, fromLimit - from, toLimit - to});
    // A null buffer pointer means video memory. Buffer to buffer uses memmove, so overlapping
    // copies are allowed, and video to video goes byte by byte.
    if (toBuffer && fromBuffer) {
      std::memmove(toBuffer + to, fromBuffer + from, n);
    } else if (fromBuffer) {
      hw::VideoCopyIn(static_cast<uint16_t>(to), fromBuffer + from, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t v = hw::VideoRead(static_cast<uint16_t>(from + i));
        if (toBuffer) {
          toBuffer[to + i] = v;
        } else {
          hw::VideoWrite(static_cast<uint16_t>(to + i), v);
        }
      }
    }
  }
}

}  // namespace vga
