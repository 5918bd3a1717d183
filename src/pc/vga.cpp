/*
 * Emulates the VGA register file and planar memory and turns them into the displayed picture. Each
 * register group is written through an index port then a data port, and out-of-range indexes are
 * ignored on write and read back as FFh. SetMode copies a whole register set from the mode table.
 * Read and the inline Write route CPU accesses to planes according to chain-4, odd/even or planar
 * sequencer settings. BuildFrame and FindPixel both walk the CRT controller registers through
 * DisplayAddress, so the picture and a single-pixel lookup agree.
 */
#include "pc/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// One BIOS register set, each array indexed by register number and sized like the matching Vga
// member, so SetMode can assign whole arrays.
struct ModeRegisters {
  uint8_t mode;
  uint8_t misc;
  std::array<uint8_t, 5> sequencer;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 9> graphics;
  std::array<uint8_t, 21> attribute;
};

// The register sets the BIOS programs for the three modes the show uses.
constexpr ModeRegisters kModes[] = {
    {0x03, 0x67, {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C,
      0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}},
    {0x0D, 0x63, {0x03, 0x09, 0x0F, 0x00, 0x06},
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14,
      0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00}},
    {0x13, 0x63, {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
      0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
};

}  // namespace

Vga::Vga() { SetMode(0x03); }

uint8_t Vga::In(uint16_t port) {
  switch (port) {
    // The attribute index keeps five bits (0..31) but there are only 21 registers, so it wraps:
    // index 21 reads register 0.
    case 0x3C1: return attribute_[attributeIndex_ % attribute_.size()];
    case 0x3C4: return sequencerIndex_;
    case 0x3C5: return sequencerIndex_ < sequencer_.size() ? sequencer_[sequencerIndex_] : 0xFF;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: return dac_.In(port);
    case 0x3CC: return misc_;
    case 0x3CE: return graphicsIndex_;
    case 0x3CF: return graphicsIndex_ < graphics_.size() ? graphics_[graphicsIndex_] : 0xFF;
    case 0x3D4: return crtcIndex_;
    case 0x3D5: return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : 0xFF;
    default: return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value) {
  switch (port) {
    // A single port alternates between index and data. The flip-flop toggles on every write, even
    // a data write to an out-of-range index, and ResetAttributeFlipFlop returns it to index.
    case 0x3C0:
      if (!attributeIsData_) {
        attributeIndex_ = value & 0x1F;
      } else if (attributeIndex_ < attribute_.size()) {
        attribute_[attributeIndex_] = value;
      }
      attributeIsData_ = !attributeIsData_;
      break;
    case 0x3C2: misc_ = value; break;
    case 0x3C4: sequencerIndex_ = value; break;
    case 0x3C5:
      if (sequencerIndex_ < sequencer_.size()) sequencer_[sequencerIndex_] = value;
      break;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: dac_.Out(port, value); break;
    case 0x3CE: graphicsIndex_ = value; break;
    case 0x3CF:
      if (graphicsIndex_ < graphics_.size()) graphics_[graphicsIndex_] = value;
      break;
    case 0x3D4: crtcIndex_ = value; break;
    case 0x3D5:
      if (crtcIndex_ >= crtc_.size()) break;
      // Register 11h bit 7 protects registers 00h..07h (except 07h bit 4).
      if ((crtc_[0x11] & 0x80) && crtcIndex_ <= 7) {
        if (crtcIndex_ == 7) crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
        break;
      }
      crtc_[crtcIndex_] = value;
      break;
    default: break;
  }
}

uint8_t Vga::Read(uint16_t offset) const {
  // Chain-4 example: offset 1235h reads plane 1 at plane address 1234h. Odd/even takes the plane
  // pair from graphics register 4 bit 1; otherwise read map select picks the plane.
  if (sequencer_[4] & 0x08) return memory_[At(offset & 3, offset & ~3u)];
  if (!(sequencer_[4] & 0x04)) return memory_[At((graphics_[4] & 2) | (offset & 1), offset & ~1u)];
  return memory_[At(graphics_[4] & 3, offset)];
}

void Vga::SetMode(uint8_t mode) {
  const ModeRegisters* regs = nullptr;
  for (const auto& m : kModes) {
    // Bit 7 of the mode number only asks to keep memory. The loop keeps the last matching entry.
    if (m.mode == (mode & 0x7F)) regs = &m;
  }
  if (!regs) return;  // the BIOS ignores modes it does not know
  mode_ = regs->mode;
  misc_ = regs->misc;
  sequencer_ = regs->sequencer;
  crtc_ = regs->crtc;
  graphics_ = regs->graphics;
  attribute_ = regs->attribute;
  attributeIsData_ = false;
  // The display starts at 0 until the next retrace latches the CRTC start address.
  latchedStart_ = 0;
  if (!(mode & 0x80)) {
    memory_.fill(0);
    if (mode_ == 0x03) {  // blank text: spaces in light grey
      // Odd/even stores use only even plane addresses, with the character in plane 0 and its
      // attribute in plane 1.
      for (uint32_t i = 0; i < kPlaneBytes; i += 2) memory_[At(0, i)] = 0x20, memory_[At(1, i)] = 0x07;
    }
  }
  if (mode_ == 0x13) {
    dac_.LoadDefault256();
  } else {
    dac_.LoadDefaultEga();
  }
}

uint16_t Vga::DisplayAddress(uint32_t n) const {
  if (crtc_[0x14] & 0x40) {  // doubleword addressing
    // Example: n = 4001h gives (10004h truncated to 0004h) | 1 = 0005h.
    return static_cast<uint16_t>((n << 2) | ((n >> 14) & 3));
  }
  if (!(crtc_[0x17] & 0x40)) {  // word addressing: bit 13 or 15 wraps into bit 0
    // Example with bit 13 chosen: n = 2001h gives 4002h | 1 = 4003h.
    const uint32_t wrapBit = (crtc_[0x17] & 0x20) ? (n >> 15) & 1 : (n >> 13) & 1;
    return static_cast<uint16_t>((n << 1) | wrapBit);
  }
  return static_cast<uint16_t>(n);
}

bool Vga::FindPixel(int x, int y, PixelSource& source) const {
  if ((graphics_[6] & 1) == 0 || x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) return false;
  // The same walk as BuildFrame's, for one pixel.
  const int scanLinesPerRow = (crtc_[0x09] & 0x1F) + 1;
  // Equals BuildFrame's (2y >> 1) under double scan, and 2y otherwise.
  const int scanLine = (crtc_[0x09] & 0x80) ? y : 2 * y;
  const uint32_t row = static_cast<uint32_t>(scanLine / scanLinesPerRow);
  // The offset register counts words, hence the doubling.
  const uint32_t base = latchedStart_ + row * uint32_t{crtc_[0x13]} * 2;
  if (attribute_[0x10] & 0x40) {
    const uint32_t charsPerLine = std::min<uint32_t>(uint32_t{crtc_[0x01]} + 1, kFrameWidth / 4);
    if (static_cast<uint32_t>(x / 4) >= charsPerLine) return false;
    // In 256 colours pixel x is byte x/4 of plane x&3. In 16 colours it is bit 7-(x&7) of
    // character x/8 in every plane.
    source = {DisplayAddress(base + static_cast<uint32_t>(x / 4)), static_cast<uint8_t>(x & 3), -1};
  } else {
    source = {DisplayAddress(base + static_cast<uint32_t>(x / 8)), 0, static_cast<int8_t>(7 - (x & 7))};
  }
  return true;
}

void Vga::BuildFrame(Frame& frame) const {
  frame.palette = dac_.palette();
  frame.mode = mode_;
  const bool wasText = frame.text;
  frame.text = (graphics_[6] & 1) == 0;
  if (frame.text) {
    // A text frame's pixels are blank; only the first after graphics clears them.
    if (!wasText) frame.pixels.fill(0);
    return;
  }
  const bool colour256 = (attribute_[0x10] & 0x40) != 0;
  const int scanLinesPerRow = (crtc_[0x09] & 0x1F) + 1;
  const bool doubleScan = (crtc_[0x09] & 0x80) != 0;
  const uint32_t rowStride = uint32_t{crtc_[0x13]} * 2;
  const uint32_t charsPerLine = std::min<uint32_t>(uint32_t{crtc_[0x01]} + 1, kFrameWidth / 4);
  const uint8_t* memory = memory_.data();
  uint32_t previousBase = UINT32_MAX;
  for (int y = 0; y < kFrameHeight; ++y) {
    // Output row y is scan line 2y of the 400 the display shows.
    int scanLine = 2 * y;
    if (doubleScan) scanLine >>= 1;
    const uint32_t row = static_cast<uint32_t>(scanLine / scanLinesPerRow);
    const uint32_t base = latchedStart_ + row * rowStride;
    uint8_t* out = &frame.pixels[static_cast<size_t>(y) * kFrameWidth];
    if (base == previousBase) {  // the same memory row shown again
      std::copy_n(out - kFrameWidth, kFrameWidth, out);
      continue;
    }
    previousBase = base;
    if (colour256) {
      // Each character clock fetches one byte from each plane: four pixels.
      if (crtc_[0x14] & 0x40) {  // doubleword addressing (mode 13h), without the general case
        for (uint32_t c = 0; c < charsPerLine; ++c) {
          const uint32_t n = base + c;
          // The same address as DisplayAddress's doubleword case, inlined for the common mode.
          const auto a = static_cast<uint16_t>((n << 2) | ((n >> 14) & 3));
          // The four adjacent bytes are planes 0..3 at one address, which are four consecutive
          // pixels.
          std::memcpy(out + c * 4, memory + At(0, a), 4);
        }
      } else {
        for (uint32_t c = 0; c < charsPerLine; ++c) {
          std::memcpy(out + c * 4, memory + At(0, DisplayAddress(base + c)), 4);
        }
      }
      // Past the last character clock the row is black.
      std::fill(out + charsPerLine * 4, out + kFrameWidth, uint8_t{0});
    } else {
      // Planar 16 colours: eight pixels per byte, one bit from each plane,
      // through the attribute palette to a DAC index.
      std::array<uint8_t, 16> dacIndex;
      const uint8_t planeEnable = attribute_[0x12] & 0x0F;
      for (int colour = 0; colour < 16; ++colour) {
        // The colour is masked by colour plane enable, then looked up in the 6-bit attribute
        // palette. Example: colour 5, enable 0Fh, palette entry 05h, colour select 0 gives DAC
        // index 5.
        uint8_t index = attribute_[colour & planeEnable] & 0x3F;
        if (attribute_[0x10] & 0x80) {
          // With mode control bit 7 set, colour select bits 0-1 replace palette bits 4-5.
          index = static_cast<uint8_t>((index & 0x0F) | ((attribute_[0x14] & 0x03) << 4));
        }
        // Colour select bits 2-3 always supply DAC index bits 6-7.
        dacIndex[colour] = static_cast<uint8_t>(index | ((attribute_[0x14] & 0x0C) << 4));
      }
      for (uint32_t c = 0; c < kFrameWidth / 8; ++c) {
        // bytes[0..3] are planes 0..3 at the same address.
        const uint8_t* bytes = memory + At(0, DisplayAddress(base + c));
        const uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
        for (int bit = 7; bit >= 0; --bit) {
          // Bit 7 is the leftmost pixel, and plane 0 gives the colour's lowest bit.
          const uint32_t colour = ((b0 >> bit) & 1) | (((b1 >> bit) & 1) << 1) |
                                  (((b2 >> bit) & 1) << 2) | (((b3 >> bit) & 1) << 3);
          *out++ = dacIndex[colour];
        }
      }
    }
  }
}

}  // namespace pc
