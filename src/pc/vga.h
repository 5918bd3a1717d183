// The VGA adapter: sequencer, CRT controller, graphics controller and
// attribute controller registers, 256 KiB of planar memory behind the A000h
// window, the DAC, and the BIOS mode set for modes 03h, 0Dh and 13h. At each
// retrace the displayed picture is built from the registers (start address,
// offset, maximum scan line, byte/word/doubleword addressing, chain-4,
// planar 16 colours through the attribute palette), so every arrangement a
// program sets up comes out as the hardware would show it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "pc/dac.h"
#include "pc/frame.h"
#include "pc/io_device.h"

namespace pc {

class Vga : public IoDevice {
 public:
  static constexpr uint32_t kPlaneBytes = 65536;

  Vga();
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // CPU access to the A000h window (Write is inline: the show stores
  // millions of bytes a second through it).
  void Write(uint16_t offset, uint8_t value);
  // A doubleword store: four byte stores (one memory copy for an aligned
  // store to all four chained planes, the cube scene's way).
  void Write32(uint16_t offset, uint32_t value);
  uint8_t Read(uint16_t offset) const;

  // BIOS interrupt 10h, set mode: registers, cleared memory, default palette.
  void SetMode(uint8_t mode);
  uint8_t mode() const { return mode_; }

  // Latches the display start; the CRT controller takes it over at the start
  // of each vertical retrace.
  void LatchStartAddress() { latchedStart_ = StartAddress(); }
  uint16_t StartAddress() const { return static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]); }
  // The start address the display took at the last retrace.
  uint16_t displayStart() const { return latchedStart_; }
  // Reading the input status register resets the attribute flip-flop.
  void ResetAttributeFlipFlop() { attributeIsData_ = false; }

  // The picture the display sends from the current registers and memory,
  // into a frame that is new or holds what the previous call built.
  void BuildFrame(Frame& frame) const;

  Dac& dac() { return dac_; }
  const Dac& dac() const { return dac_; }
  uint8_t sequencer(int index) const { return sequencer_[index]; }
  uint8_t crtc(int index) const { return crtc_[index]; }
  uint8_t graphics(int index) const { return graphics_[index]; }
  uint8_t attribute(int index) const { return attribute_[index]; }
  uint8_t plane(int p, uint16_t offset) const { return memory_[At(p, offset)]; }
  uint8_t misc() const { return misc_; }

  // The plane address the CRT controller fetches for character address n
  // (byte, word or doubleword addressing).
  uint16_t DisplayAddress(uint32_t n) const;

  // Where the displayed pixel (x, y) of the 320 x 200 frame comes from, as
  // the last retrace built it: the plane address and the plane (256
  // colours: one byte), or the bit of that address in all four planes (16
  // colours). Nothing in a text mode.
  struct PixelSource {
    uint16_t address = 0;
    uint8_t plane = 0;
    int8_t bit = -1;  // -1: the whole byte of `plane`; else the bit in planes 0..3
  };
  bool FindPixel(int x, int y, PixelSource& source) const;

 private:

  Dac dac_;
  // The four planes interleaved: the byte of plane p at offset o is at
  // 4o + p, so the four bytes the display fetches per address are adjacent.
  static constexpr uint32_t At(int p, uint32_t offset) { return (offset << 2) | static_cast<uint32_t>(p); }
  std::array<uint8_t, 4 * kPlaneBytes> memory_{};
  std::array<uint8_t, 5> sequencer_{};
  std::array<uint8_t, 25> crtc_{};
  std::array<uint8_t, 9> graphics_{};
  std::array<uint8_t, 21> attribute_{};
  uint8_t misc_ = 0x63;
  uint8_t sequencerIndex_ = 0, crtcIndex_ = 0, graphicsIndex_ = 0, attributeIndex_ = 0;
  bool attributeIsData_ = false;
  uint16_t latchedStart_ = 0;
  uint8_t mode_ = 0x03;
};

inline void Vga::Write(uint16_t offset, uint8_t value) {
  const uint8_t mapMask = sequencer_[2] & 0x0F;
  if (sequencer_[4] & 0x08) {  // chain-4: the low two address bits pick the plane
    const int p = offset & 3;
    if (mapMask & (1 << p)) memory_[At(p, offset & ~3u)] = value;
    return;
  }
  if (!(sequencer_[4] & 0x04)) {  // odd/even: even addresses to planes 0/2, odd to 1/3
    const int odd = offset & 1;
    for (int p = odd; p < 4; p += 2) {
      if (mapMask & (1 << p)) memory_[At(p, offset & ~1u)] = value;
    }
    return;
  }
  for (int p = 0; p < 4; ++p) {
    if (mapMask & (1 << p)) memory_[At(p, offset)] = value;
  }
}

inline void Vga::Write32(uint16_t offset, uint32_t value) {
  if ((sequencer_[4] & 0x08) && (sequencer_[2] & 0x0F) == 0x0F && (offset & 3) == 0) {
    // Chained: byte i goes to plane i at the same address, adjacent here.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(&memory_[At(0, offset)], bytes, 4);
    return;
  }
  for (int i = 0; i < 4; ++i) Write(static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace pc
