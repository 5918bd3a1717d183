// The Gravis Ultrasound's GF1 synthesizer at a configurable I/O base: the
// ports a program reaches (mix control, IRQ status, voice and register
// select, data ports, DRAM data) and the card's 1 MiB of sample memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/io_device.h"
#include "pc/timing.h"

namespace pc {

class Machine;

class Gf1 : public IoDevice {
 public:
  Gf1(Machine& machine, uint16_t base);
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint16_t InW(uint16_t port) override;
  void OutW(uint16_t port, uint16_t value) override;

  // Renders the card's output up to emulated time t into the machine's audio.
  void SyncTo(Nanos t);

  uint16_t base() const { return base_; }
  uint8_t dram(uint32_t address) const { return dram_[address & 0xFFFFF]; }

 private:
  void WriteRegister(uint8_t reg, uint16_t value, bool wide);
  uint16_t ReadRegister(uint8_t reg) const;

  Machine& machine_;
  uint16_t base_;
  std::vector<uint8_t> dram_;
  uint8_t voice_ = 0;
  uint8_t register_ = 0;
  uint32_t dramAddress_ = 0;
  uint8_t reset_ = 0;
  uint8_t mixControl_ = 0;
};

}  // namespace pc
