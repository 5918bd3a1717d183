// One displayed frame as the VGA sends it at the start of a vertical retrace:
// 320x200 DAC indices (one row per two of the 400 scan lines) and the DAC
// palette at that moment.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

struct Frame {
  std::array<uint8_t, kFrameWidth * kFrameHeight> pixels{};
  // 256 entries of red, green, blue as 6-bit DAC levels 0..63.
  std::array<uint8_t, 768> palette{};
  uint8_t mode = 0x03;  // the BIOS mode last set (for the trace and the host)
  bool text = true;     // text mode: the pixels are left blank (colour 0)

  // 6-bit DAC level to 8 bits, as the DAC's converter spreads it.
  static constexpr uint8_t Expand(uint8_t level) {
    return static_cast<uint8_t>((level & 63) * 255 / 63);
  }
  // The 24-bit colour of a pixel.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = &palette[pixels[y * kFrameWidth + x] * 3];
    return (uint32_t{Expand(p[0])} << 16) | (uint32_t{Expand(p[1])} << 8) | Expand(p[2]);
  }
};

}  // namespace pc
