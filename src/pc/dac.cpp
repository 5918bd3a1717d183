#include "pc/dac.h"

namespace pc {

uint8_t Dac::In(uint16_t port) {
  switch (port) {
    case 0x3C6: return pelMask_;
    case 0x3C7: return 0;  // DAC state: reading mode is not tracked
    case 0x3C8: return writeIndex_;
    case 0x3C9: {
      const uint8_t v = palette_[readIndex_ * 3 + readStep_];
      if (++readStep_ == 3) {
        readStep_ = 0;
        ++readIndex_;
      }
      return v;
    }
    default: return 0xFF;
  }
}

void Dac::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C6: pelMask_ = value; break;
    case 0x3C7: readIndex_ = value; readStep_ = 0; break;
    case 0x3C8: writeIndex_ = value; writeStep_ = 0; break;
    case 0x3C9:
      palette_[writeIndex_ * 3 + writeStep_] = value & 63;  // the DAC keeps 6 bits
      if (++writeStep_ == 3) {
        writeStep_ = 0;
        ++writeIndex_;
      }
      break;
    default: break;
  }
}

void Dac::SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
  palette_[index * 3 + 0] = red & 63;
  palette_[index * 3 + 1] = green & 63;
  palette_[index * 3 + 2] = blue & 63;
}

void Dac::LoadDefaultEga() {
  // rgbRGB: the primary bits give two thirds, the secondary bits one third.
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int primary, int secondary) {
      return static_cast<uint8_t>(((i >> primary) & 1) * 42 + ((i >> secondary) & 1) * 21);
    };
    SetEntry(i, level(2, 5), level(1, 4), level(0, 3));
  }
}

void Dac::LoadDefault256() {
  static constexpr uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // Nine hue wheels of 24 steps: three intensities times three saturations,
  // each given by its low and high level and the three levels between.
  static constexpr uint8_t kWheels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int i = 0; i < 16; ++i) SetEntry(i, kCga[i][0], kCga[i][1], kCga[i][2]);
  for (int i = 0; i < 16; ++i) SetEntry(16 + i, kGreys[i], kGreys[i], kGreys[i]);
  for (int w = 0; w < 9; ++w) {
    const uint8_t* l = kWheels[w];
    // Rising and falling ramps: step s of 0..4 along one side of the wheel.
    for (int h = 0; h < 24; ++h) {
      const int side = h / 4, s = h % 4;
      uint8_t r, g, b;
      switch (side) {
        case 0: r = l[s]; g = l[0]; b = l[4]; break;      // blue to magenta
        case 1: r = l[4]; g = l[0]; b = l[4 - s]; break;  // magenta to red
        case 2: r = l[4]; g = l[s]; b = l[0]; break;      // red to yellow
        case 3: r = l[4 - s]; g = l[4]; b = l[0]; break;  // yellow to green
        case 4: r = l[0]; g = l[4]; b = l[s]; break;      // green to cyan
        default: r = l[0]; g = l[4 - s]; b = l[4]; break; // cyan to blue
      }
      SetEntry(32 + w * 24 + h, r, g, b);
    }
  }
  for (int i = 248; i < 256; ++i) SetEntry(i, 0, 0, 0);
}

}  // namespace pc
