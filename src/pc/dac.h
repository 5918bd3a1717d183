// The VGA's colour table (DAC): 256 entries of three 6-bit levels, a write
// index (3C8h), a read index (3C7h) and the data port (3C9h), which moves on
// to the next entry by itself after every third access.
#pragma once

#include <array>
#include <cstdint>

#include "pc/io_device.h"

namespace pc {

class Dac : public IoDevice {
 public:
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  const std::array<uint8_t, 768>& palette() const { return palette_; }
  void SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
  // The BIOS defaults: the 256-colour table of mode 13h, and the 64 EGA
  // colours that the 16-colour and text modes load into entries 0..63.
  void LoadDefault256();
  void LoadDefaultEga();
  // Where the next write to the data port goes: the entry, and which of its
  // red, green and blue (0..2).
  uint8_t writeIndex() const { return writeIndex_; }
  int writeStep() const { return writeStep_; }

 private:
  std::array<uint8_t, 768> palette_{};
  uint8_t writeIndex_ = 0;
  uint8_t readIndex_ = 0;
  int writeStep_ = 0;
  int readStep_ = 0;
  uint8_t pelMask_ = 0xFF;
};

}  // namespace pc
