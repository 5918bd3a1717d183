#include "pc/gf1.h"

#include "pc/machine.h"

namespace pc {

Gf1::Gf1(Machine& machine, uint16_t base) : machine_(machine), base_(base), dram_(1 << 20, 0) {}

uint8_t Gf1::In(uint16_t port) {
  const uint16_t off = static_cast<uint16_t>(port - base_);
  switch (off) {
    case 0x105: return static_cast<uint8_t>(ReadRegister(register_) >> 8);
    case 0x107: return dram_[dramAddress_ & 0xFFFFF];
    default: return 0;
  }
}

uint16_t Gf1::InW(uint16_t port) {
  if (port - base_ == 0x104) return ReadRegister(register_);
  return IoDevice::InW(port);
}

void Gf1::Out(uint16_t port, uint8_t value) {
  const uint16_t off = static_cast<uint16_t>(port - base_);
  switch (off) {
    case 0x000: mixControl_ = value; break;
    case 0x102: voice_ = value & 31; break;
    case 0x103: register_ = value; break;
    case 0x105: WriteRegister(register_, static_cast<uint16_t>(value << 8), false); break;
    case 0x107: dram_[dramAddress_ & 0xFFFFF] = value; break;
    default: break;
  }
}

void Gf1::OutW(uint16_t port, uint16_t value) {
  if (port - base_ == 0x104) {
    WriteRegister(register_, value, true);
    return;
  }
  IoDevice::OutW(port, value);
}

void Gf1::WriteRegister(uint8_t reg, uint16_t value, bool wide) {
  (void)wide;
  switch (reg) {
    case 0x43: dramAddress_ = (dramAddress_ & 0xFF0000) | value; break;
    case 0x44: dramAddress_ = (dramAddress_ & 0x00FFFF) | (uint32_t{static_cast<uint8_t>(value >> 8)} << 16); break;
    case 0x4C: reset_ = static_cast<uint8_t>(value >> 8); break;
    default: break;
  }
}

uint16_t Gf1::ReadRegister(uint8_t reg) const {
  if (reg == 0x4C) return static_cast<uint16_t>(reset_ << 8);
  return 0;
}

void Gf1::SyncTo(Nanos t) { machine_.audio().AppendSilenceUntil(t); }

}  // namespace pc
